/*
 * Describes the audio module's form and converts between its protobuf message and the form's value
 * map. Five pins and the Codec2 switch go through a shared name table, while the bitrate takes its
 * own path in read and apply because it is an enum with a special writing rule. The visibility of
 * the bitrate and the pins hangs on a single condition, _codec, evaluated on the form's current
 * values.
 */
#include "data/settings/audio_section.h"

#include "data/settings/bool_field_spec.h"
#include "data/settings/choice_field_spec.h"
#include "data/settings/int_field_spec.h"
#include "data/settings/section_entry.h"
#include "data/settings/section_fields.h"

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    using section_fields::Mirrored;

    // The bitrate is deliberately absent: it is written by writeListed, not with these. A field
    // added here is picked up by editedFields, read and apply, but needs its own control in
    // fields.
    constexpr std::array<Mirrored, 6> audioPlainFields { {
        { u"codec2Enabled", u"CODEC 2 включен" },
        { u"pttPin", u"Контакт PTT" },
        { u"i2sWs", u"I2S WS" },
        { u"i2sSd", u"I2S SD" },
        { u"i2sDin", u"I2S DIN" },
        { u"i2sSck", u"I2S SCK" },
    } };

    // The one condition given as visibleIf to the bitrate and, through _pin, to all pin fields, so
    // they appear and disappear together.
    bool codec(const QVariantMap& values) { return AudioSection::_codec(values); }

} // namespace

QString AudioSection::key() { return u"audio"_s; }

QStringList AudioSection::editedFields()
{
    // The bitrate has to be added by hand, since the table does not hold it.
    return section_fields::namesOf(audioPlainFields) << u"bitrate"_s;
}

QStringList AudioSection::keptFields() { return {}; }

bool AudioSection::_codec(const QVariantMap& values)
{
    return section_fields::isOn(values, u"codec2Enabled"_s);
}

std::shared_ptr<const FieldSpec> AudioSection::_pin(
    const QString& key, const QString& label, std::optional<QString> help)
{
    // The help text stays empty when the caller gives none, as for the four I2S pins.
    return std::make_shared<IntFieldSpec>(FieldBase { .key = key,
                                              .label = label,
                                              .help = std::move(help),
                                              .group = u"GPIO Configuration"_s,
                                              .visibleIf = codec },
        0, 255);
}

FieldList AudioSection::fields()
{
    FieldList list;
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"codec2Enabled"_s,
        .label = u"CODEC 2 включен"_s,
        .help = u"Включить кодирование/декодирование звука Codec2 для голосовой связи по "
                u"mesh-сети."_s,
        .group = u"Параметры"_s });
    // The option numbers are the stored enum values, not list positions: 6 is followed by 9.
    // Renumbering them in sequence would make "700C bps" save 7 instead of 9.
    list << std::make_shared<ChoiceFieldSpec>(
        FieldBase { .key = u"bitrate"_s,
            .label = u"Частота дискретизации CODEC2"_s,
            .help = u"Используемая скорость передачи Codec2. Частота дискретизации всегда 8 кГц. "
                    u"Более низкие скорости используют меньше полосы пропускания, но снижают "
                    u"качество звука."_s,
            .group = u"Codec2 Settings"_s,
            .visibleIf = codec },
        ChoiceFieldSpec::Options {
            .options = { { u"Default"_s, 0 }, { u"3200 bps"_s, 1 }, { u"2400 bps"_s, 2 },
                { u"1600 bps"_s, 3 }, { u"1400 bps"_s, 4 }, { u"1300 bps"_s, 5 },
                { u"1200 bps"_s, 6 }, { u"700C bps"_s, 9 }, { u"450 bps"_s, 10 } } });
    list << _pin(u"pttPin"_s, u"Контакт PTT"_s, u"Push-to-talk GPIO pin number."_s);
    list << _pin(u"i2sWs"_s, u"I2S WS"_s);
    list << _pin(u"i2sSd"_s, u"I2S SD"_s);
    list << _pin(u"i2sDin"_s, u"I2S DIN"_s);
    list << _pin(u"i2sSck"_s, u"I2S SCK"_s);
    return list;
}

QVariantMap AudioSection::read(const Message& audio)
{
    QVariantMap values;
    section_fields::readMirrored(values, audio, audioPlainFields);
    values.insert(u"bitrate"_s, section_fields::read(audio, u"bitrate"));
    return values;
}

AudioSection::Message AudioSection::apply(const Message& stored, const QVariantMap& values)
{
    Message edited = stored;
    // The pins are written whether or not Codec2 is on; visibility affects the form, not what is
    // applied.
    section_fields::writeMirrored(edited, values, audioPlainFields);
    // Runs on the copy that still holds the stored bitrate, which is what remains when the number
    // is not one the schema lists.
    section_fields::writeListed(edited, u"bitrate", section_fields::take(values, u"bitrate"_s));
    return edited;
}

QCoro::Task<bool> AudioSection::save(
    AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values)
{
    return saveSection<AudioSection>(
        std::move(settings), database, std::move(stored), std::move(values));
}

} // namespace korvane
