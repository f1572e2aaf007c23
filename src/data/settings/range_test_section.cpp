/*
 * Turns the stored range test message into form fields and a values map, and turns edited values
 * back into a message for the radio. read, apply and editedFields share one table of names, so a
 * field added there is read, written and listed together. save starts from the stored message,
 * runs apply, puts the result in a ModuleConfig and waits for saveModuleConfig. The overloads
 * taking DeviceCaps pass on the capabilities they need and add no logic. Nothing is kept between
 * calls.
 */
#include "data/settings/range_test_section.h"

#include "data/settings/bool_field_spec.h"
#include "data/settings/choice_field_spec.h"
#include "data/settings/config_writes.h"
#include "data/settings/intervals.h"
#include "data/settings/section_fields.h"

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // The fields in the order read writes them; each key is the json name of its field. No enum
    // field here, so no label is ever named in an error: each label is its key.
    constexpr section_fields::Mirrored rangeTestKeys[] { { u"enabled", u"enabled" },
        { u"sender", u"sender" }, { u"save", u"save" } };

} // namespace

QString RangeTestSection::key() { return u"rangeTest"_s; }

QStringList RangeTestSection::editedFields() { return section_fields::namesOf(rangeTestKeys); }

QStringList RangeTestSection::keptFields() { return { u"clearOnReboot"_s }; }

FieldList RangeTestSection::fields(const DeviceCaps& caps)
{
    return fields(caps.hasWifi, caps.primaryPublic);
}

FieldList RangeTestSection::fields(bool hasWifi, bool primaryPublic)
{
    const QString parameters = u"Параметры"_s;
    // The lock depends on the channel alone and ignores the form's values. primaryPublic is
    // captured by value because the field specs outlive this call.
    const FieldPredicate privateChannel
        = [primaryPublic](const QVariantMap&) { return !primaryPublic; };
    FieldList list;
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"enabled"_s,
        .label = u"Проверка дальности включена"_s,
        .help = u"Enable range test module"_s,
        .group = parameters,
        .enabledIf = privateChannel });
    list << std::make_shared<ChoiceFieldSpec>(
        FieldBase { .key = u"sender"_s,
            .label = u"Sender Interval"_s,
            .help = u"This device will send out range test messages on the selected interval. 0 "
                    u"disables sending."_s,
            .group = parameters,
            .enabledIf = privateChannel },
        ChoiceFieldSpec::Options {
            .options = Intervals::choices({ 0, 15, 30, 45, 60, 300, 600, 900, 1800, 3600 }),
            .labelOf
            = [](qint64 value) -> std::optional<QString> { return Intervals::label(value); } });
    // Needs both conditions: with Wi-Fi but a public primary channel the result is true && false,
    // so the switch stays locked.
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"save"_s,
        .label = u"Сохранить"_s,
        .help = u"Сохраняет CSV с деталями сообщений тестирования дальности, в настоящее время "
                u"доступно только на устройствах ESP32 с веб-сервером."_s,
        .group = parameters,
        .enabledIf
        = [hasWifi, primaryPublic](const QVariantMap&) { return hasWifi && !primaryPublic; } });
    return list;
}

QVariantMap RangeTestSection::read(const Message& rangeTest)
{
    QVariantMap values;
    section_fields::readMirrored(values, rangeTest, rangeTestKeys);
    return values;
}

RangeTestSection::Message RangeTestSection::apply(
    const Message& stored, const QVariantMap& values, bool primaryPublic)
{
    // Starting from a full copy keeps clearOnReboot, which the table does not write.
    Message edited = stored;
    section_fields::writeMirrored(edited, values, rangeTestKeys);
    // Must follow writeMirrored, which would set the switch again from the values. With enabled
    // true and sender 60 on a public channel, the result is enabled false and sender 60.
    if (primaryPublic)
        edited.set_enabled(false);
    return edited;
}

QCoro::Task<bool> RangeTestSection::save(AdminSettings settings, AppDatabase& database,
    Message stored, QVariantMap values, bool primaryPublic)
{
    // mutable_range_test selects the envelope's variant. A value that apply refuses raises here,
    // before saveModuleConfig is called.
    meshtastic::ModuleConfig config;
    *config.mutable_range_test() = apply(stored, values, primaryPublic);
    auto writing = saveModuleConfig(std::move(settings), database, key(), std::move(config));
    co_return co_await std::move(writing);
}

QCoro::Task<bool> RangeTestSection::save(AdminSettings settings, AppDatabase& database,
    Message stored, QVariantMap values, DeviceCaps caps)
{
    return save(
        std::move(settings), database, std::move(stored), std::move(values), caps.primaryPublic);
}

} // namespace korvane
