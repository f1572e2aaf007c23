/*
 * Maps the position settings onto a flat form and back, and separately handles the radio's fixed
 * position. The packed flags become one switch per bit: fields, read and apply all walk the table
 * from flags(), so they agree on keys and bits. The remaining edited fields go through two key
 * tables, one on either side of the flags. The fixed position is outside the form: setFixed sends
 * its own admin command and, once that has succeeded, updates the stored configuration.
 */
#include "data/settings/position_section.h"

#include "data/database/app_database.h"
#include "data/database/database_error.h"
#include "data/settings/bool_field_spec.h"
#include "data/settings/choice_field_spec.h"
#include "data/settings/config_writes.h"
#include "data/settings/int_field_spec.h"
#include "data/settings/intervals.h"
#include "data/settings/section_entry.h"
#include "data/settings/section_fields.h"
#include "data/settings/section_keys.h"

#include <QPointer>

#include <sqlite3.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    using section_keys::KeyField;

    // The keys before the flag switches, in the order read writes them and apply sets them.
    constexpr std::array<KeyField, 6> positionLeadingKeys { {
        { u"positionBroadcastSecs", u"positionBroadcastSecs", u"Период рассылки" },
        { u"positionBroadcastSmartEnabled", u"positionBroadcastSmartEnabled",
            u"Умное позиционирование" },
        { u"broadcastSmartMinimumIntervalSecs", u"broadcastSmartMinimumIntervalSecs",
            u"Умный интервал" },
        { u"broadcastSmartMinimumDistance", u"broadcastSmartMinimumDistance",
            u"Минимальное расстояние" },
        { u"gpsMode", u"gpsMode", u"Режим GPS (физическое оборудование)" },
        { u"gpsUpdateInterval", u"gpsUpdateInterval", u"Интервал обновления" },
    } };

    // The GPS pins: key, label, help; each edits its field unchanged.
    struct GpsPin {
        const char16_t* key;
        const char16_t* label;
        const char16_t* help;
    };

    constexpr std::array<GpsPin, 3> gpsPins { {
        { u"rxGpio", u"GPIO приема GPS", u"GPIO pin for GPS RX" },
        { u"txGpio", u"GPIO передачи GPS", u"GPIO pin for GPS TX" },
        { u"gpsEnGpio", u"GPS EN GPIO", u"GPIO pin for GPS enable" },
    } };

    // Taken from gpsPins so that a pin's key and label are written once. The rows are indexed by
    // hand, so a further pin needs a row here and a larger size for both arrays.
    constexpr std::array<KeyField, 3> positionPinKeys { {
        { gpsPins[0].key, gpsPins[0].key, gpsPins[0].label },
        { gpsPins[1].key, gpsPins[1].key, gpsPins[1].label },
        { gpsPins[2].key, gpsPins[2].key, gpsPins[2].label },
    } };

    // Matches the value of the "Enabled" option of "gpsMode" in fields(); the two have to change
    // together.
    constexpr qint64 gpsEnabled = 1;

    QList<qint64> broadcastIntervals()
    {
        // Seconds, from 1 hour to 72 hours, followed by the special value for never.
        return { 3600, 7200, 10800, 14400, 18000, 21600, 43200, 64800, 86400, 129600, 172800,
            259200, Intervals::never };
    }

    // Seconds, from 15 seconds to 1 hour.
    QList<qint64> smartIntervals() { return { 15, 30, 45, 60, 300, 600, 900, 1800, 3600 }; }

    QList<qint64> gpsUpdateIntervals()
    {
        // Seconds, from 30 seconds to 24 hours, followed by the special value for never.
        return { 30, 60, 120, 300, 600, 900, 1800, 3600, 21600, 43200, 86400, Intervals::never };
    }

    QString metres(qint64 value) { return QString::number(value) + u" м"_s; }

    std::optional<QString> positionIntervalLabel(qint64 value) { return Intervals::label(value); }

} // namespace

QString PositionSection::key() { return u"position"_s; }

QStringList PositionSection::editedFields()
{
    // These are names of message fields, not form keys: "positionFlags" stands here once, while
    // the values map holds a separate "flag…" key for each bit.
    return section_keys::fieldNames(positionLeadingKeys) + QStringList { u"positionFlags"_s }
    + section_keys::fieldNames(positionPinKeys);
}

QStringList PositionSection::keptFields()
{
    // apply leaves these as stored. The first one is changed through setFixed instead.
    return { u"fixedPosition"_s, u"gpsEnabled"_s, u"gpsAttemptTime"_s };
}

QList<PositionSection::Flag> PositionSection::flags()
{
    // Rows hold the bit, the label, the help and the parent bit, in the order the form shows them,
    // which is not the numeric order. A parent has to be the bit of another row, because its
    // switch is looked up by key: 2 and 4 depend on 1, and 16 depends on 8.
    return {
        { 1, u"Высота"_s,
            u"Include an altitude value in position reports, when one is available."_s, {} },
        { 2, u"Высота над уровнем моря"_s, {}, 1 },
        { 4, u"Значение коррекции высоты"_s, {}, 1 },
        { 32, u"Количество спутников"_s, {}, {} },
        { 64, u"Порядковый номер"_s, {}, {} },
        { 128, u"Отметка времени"_s, {}, {} },
        { 512, u"Направление транспорта"_s, {}, {} },
        { 256, u"Скорость транспорта"_s, {}, {} },
        { 8, u"DOP"_s, u"Include the dilution of precision value. PDOP is used by default."_s, {} },
        { 16, u"HDOP / VDOP"_s,
            u"If DOP is set, send separate HDOP and VDOP values instead of PDOP."_s, 8 },
    };
}

// Uses the bit's value, not its position in the table, so bit 32 is "flag32" and reordering the
// rows changes no key.
QString PositionSection::flagKey(quint32 bit) { return u"flag"_s + QString::number(bit); }

bool PositionSection::_smart(const QVariantMap& values)
{
    return section_keys::boolean(values, u"positionBroadcastSmartEnabled"_s);
}

bool PositionSection::_gpsOn(const QVariantMap& values)
{
    // Both other modes, 0 (disabled) and 2 (not present), hide the fields that depend on the GPS.
    return section_keys::integer(values, u"gpsMode"_s) == gpsEnabled;
}

FieldList PositionSection::fields()
{
    const QString packet = u"Пакет позиции"_s;
    const QString device = u"Устройство GPS"_s;
    // The predicates capture nothing and judge the map they are given, so the same field list
    // serves any set of values.
    const FieldPredicate smart = [](const QVariantMap& values) { return _smart(values); };
    const FieldPredicate gpsOn = [](const QVariantMap& values) { return _gpsOn(values); };

    FieldList list;
    list << std::make_shared<ChoiceFieldSpec>(
        FieldBase { .key = u"positionBroadcastSecs"_s,
            .label = u"Период рассылки"_s,
            .help = u"Максимальное время между передачами позиции нодой."_s,
            .group = packet },
        ChoiceFieldSpec::Options { .options = Intervals::choices(broadcastIntervals()),
            .labelOf = positionIntervalLabel });
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"positionBroadcastSmartEnabled"_s,
        .label = u"Умное позиционирование"_s,
        .group = packet });
    list << std::make_shared<ChoiceFieldSpec>(
        FieldBase { .key = u"broadcastSmartMinimumIntervalSecs"_s,
            .label = u"Умный интервал"_s,
            .help = u"The shortest interval between position updates once the minimum distance "
                    u"has been met."_s,
            .group = packet,
            .visibleIf = smart },
        ChoiceFieldSpec::Options {
            .options = Intervals::choices(smartIntervals()), .labelOf = positionIntervalLabel });
    QList<ChoiceOption> distances;
    // Gives 29 options, 10, 15, 20 and so on up to 150 metres, with both ends included.
    for (qint64 value = 10; value <= 150; value += 5)
        distances << ChoiceOption { metres(value), value };
    list << std::make_shared<ChoiceFieldSpec>(
        FieldBase { .key = u"broadcastSmartMinimumDistance"_s,
            .label = u"Минимальное расстояние"_s,
            .help = u"Минимальное расстояние для умной рассылки координаты."_s,
            .group = packet,
            .visibleIf = smart },
        ChoiceFieldSpec::Options { .options = distances,
            .labelOf = [](qint64 value) -> std::optional<QString> { return metres(value); } });
    // Shown in every mode, since the update interval and the pins depend on this choice and hiding
    // it would leave no way to bring them back.
    list << std::make_shared<ChoiceFieldSpec>(FieldBase { .key = u"gpsMode"_s,
                                                  .label = u"Режим GPS (физическое оборудование)"_s,
                                                  .group = device },
        ChoiceFieldSpec::Options {
            .options = { { u"Disabled"_s, 0 }, { u"Enabled"_s, 1 }, { u"Not Present"_s, 2 } } });
    list << std::make_shared<ChoiceFieldSpec>(
        FieldBase { .key = u"gpsUpdateInterval"_s,
            .label = u"Интервал обновления"_s,
            .help = u"Как часто запрашивать координаты GPS (<10 секунд держит GPS включенным "
                    u"постоянно)."_s,
            .group = device,
            .visibleIf = gpsOn },
        ChoiceFieldSpec::Options { .options = Intervals::choices(gpsUpdateIntervals()),
            .labelOf = positionIntervalLabel });

    bool first = true;
    for (const Flag& flag : flags()) {
        std::optional<QString> help = flag.help;
        // The first switch also carries the explanation for the whole group, with its own help, if
        // it has one, on a new line below. This goes by table order, so a different first row
        // would take over the text.
        if (first) {
            help = u"Необязательные поля в сообщении о местоположении. Чем больше полей включено, "
                   u"тем больше сообщение, а значит больше время передачи и риск потери "
                   u"пакетов."_s
                + (flag.help ? u"\n"_s + *flag.help : QString());
            first = false;
        }
        // Stays empty for a flag without a parent, which sets no condition on showing it.
        FieldPredicate visibleIf;
        if (flag.parent) {
            // The parent's key is captured by value because the predicate outlives this loop and
            // its row. For bit 2 it holds "flag1", so the switch shows while altitude is on.
            visibleIf = [parentKey = flagKey(*flag.parent)](const QVariantMap& values) {
                return section_keys::boolean(values, parentKey);
            };
        }
        list << std::make_shared<BoolFieldSpec>(FieldBase { .key = flagKey(flag.bit),
            .label = flag.label,
            .help = help,
            .group = u"Флаги позиции"_s,
            .visibleIf = visibleIf });
    }

    // The labels come from the same rows as the key table, so the form and positionPinKeys cannot
    // drift apart.
    for (const GpsPin& pin : gpsPins) {
        list << std::make_shared<IntFieldSpec>(FieldBase { .key = QString::fromUtf16(pin.key),
                                                   .label = QString::fromUtf16(pin.label),
                                                   .help = QString::fromUtf16(pin.help),
                                                   .group = u"Расширенное устройство GPS"_s,
                                                   .visibleIf = gpsOn },
            0, 255);
    }
    return list;
}

QVariantMap PositionSection::read(const Message& position)
{
    QVariantMap values;
    section_keys::readInto(values, position, positionLeadingKeys);
    const quint32 stored = position.position_flags();
    // Stored flags of 35 (32 + 2 + 1) turn on "flag1", "flag2" and "flag32" and turn the other
    // switches off.
    for (const Flag& flag : flags())
        values.insert(flagKey(flag.bit), (stored & flag.bit) != 0);
    section_keys::readInto(values, position, positionPinKeys);
    return values;
}

PositionSection::Message PositionSection::apply(const Message& stored, const QVariantMap& values)
{
    // Starts from the stored bits so that a bit without a row in flags() survives a save. Stored
    // 1025 (1024 + 1), with "flag2" as the only switch on, becomes 1026: bit 1 is cleared, bit 2
    // is set and 1024 stays.
    quint32 bits = stored.position_flags();
    for (const Flag& flag : flags()) {
        // Goes by the flag's own switch and not by its parent's, so a switch hidden by its parent
        // keeps its value when saved.
        if (section_keys::boolean(values, flagKey(flag.bit)))
            bits |= flag.bit;
        else
            bits &= ~flag.bit;
    }
    // The copy carries over the fields named in keptFields(), which none of the writes below
    // touch.
    Message edited = stored;
    section_keys::writeFrom(edited, values, positionLeadingKeys);
    edited.set_position_flags(bits);
    section_keys::writeFrom(edited, values, positionPinKeys);
    return edited;
}

QCoro::Task<bool> PositionSection::save(
    AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values)
{
    // Returns the shared template's task as it is, so this function is no coroutine itself and
    // hands its arguments straight on.
    return saveSection<PositionSection>(
        std::move(settings), database, std::move(stored), std::move(values));
}

// Fixes the radio at the given position, or removes the fixed position when there is none. The
// result is false when the send did not succeed, and the stored configuration is then left alone.
// The configuration and the position are taken by value, so they live in the coroutine across its
// waits.
QCoro::Task<bool> PositionSection::setFixed(AdminSettings settings, AppDatabase& database,
    Message stored, std::optional<meshtastic::Position> position)
{
    // The database may be replaced (and closed) while the radio takes its time to answer.
    const QPointer<AppDatabase> target(&database);
    meshtastic::AdminMessage command;
    // The command carries one request or the other, never both.
    if (position)
        *command.mutable_set_fixed_position() = *position;
    else
        command.set_remove_fixed_position(true);
    auto sending = settings.send(std::move(command));
    const bool acknowledged = co_await std::move(sending);
    if (!acknowledged)
        co_return false;

    // Done after the radio has accepted, so that the stored switch follows what the radio did:
    // true with a position, false after a removal. The coordinates themselves are not written to
    // this configuration.
    stored.set_fixed_position(position.has_value());
    meshtastic::Config config;
    *config.mutable_position() = std::move(stored);
    // The command has already taken effect on the radio here, so this exception tells only that
    // the local configuration was not updated.
    if (!target)
        throw DatabaseError(SQLITE_MISUSE, u"database is closed"_s);
    // The envelope holds just the position section and is stored under this section's key.
    auto storing = storeConfig(*target, key(), std::move(config));
    co_await std::move(storing);
    co_return true;
}

} // namespace korvane
