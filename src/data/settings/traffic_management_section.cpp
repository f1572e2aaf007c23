/*
 * Maps five numbers in the radio's message to a form of switches and numbers, and back. read()
 * copies the numbers and derives the switches from them, adjust() makes the two agree again after
 * an edit, and check() reports a rate limit that lacks its packet count. apply() first makes sure
 * the expected keys are present, then adjusts a copy of the values and writes the numbers from it.
 * The table `parts` links each part switch to its number for both read() and adjust(), so the two
 * directions cannot drift apart.
 */
#include "data/settings/traffic_management_section.h"

#include "data/settings/bool_field_spec.h"
#include "data/settings/choice_field_spec.h"
#include "data/settings/firmware_version.h"
#include "data/settings/int_field_spec.h"
#include "data/settings/intervals.h"
#include "data/settings/section_entry.h"
#include "data/settings/section_fields.h"

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    using section_fields::Mirrored;

    // The switches are left out on purpose: apply() writes from this table, so whatever is not
    // named here never reaches the message.
    constexpr std::array<Mirrored, 5> numberFields { {
        { u"positionMinIntervalSecs", u"Мин. интервал позиционирования (сек)" },
        { u"nodeinfoDirectResponseMaxHops", u"Макс кол-во хопов для прямых сообщений" },
        { u"rateLimitWindowSecs", u"Окно ограничения скорости (сек.)" },
        { u"rateLimitMaxPackets", u"Макс пакетов в окне" },
        { u"unknownPacketThreshold", u"Порог передач неизвестных пакетов" },
    } };

    // A part switch, the number it governs and what switching it on fills in.
    struct Part {
        const char16_t* toggle;
        const char16_t* number;
        // Must not be 0. adjust() would then leave the number at 0, and read() would show the part
        // as off after it was switched on.
        qint64 fallback;
    };

    // Each fallback is also a value its field offers, for example 18000 (5 hours) in the position
    // intervals, so a part just switched on lands on a normal entry. rateLimitMaxPackets has no
    // row because it has no switch of its own: it follows the window at the end of adjust().
    constexpr std::array<Part, 4> parts { {
        { u"positionDedup", u"positionMinIntervalSecs", 18000 },
        { u"nodeinfoDirect", u"nodeinfoDirectResponseMaxHops", 1 },
        { u"rateLimit", u"rateLimitWindowSecs", 60 },
        { u"dropUnknown", u"unknownPacketThreshold", 10 },
    } };

    std::shared_ptr<const FieldSpec> partSwitch(
        const QString& key, const QString& label, const QString& group)
    {
        // A part switch depends on the main switch alone. If it used _shown() with its own key, it
        // would vanish when switched off and could not be switched on again.
        return std::make_shared<BoolFieldSpec>(FieldBase {
            .key = key, .label = label, .group = group, .visibleIf = [](const QVariantMap& values) {
                return TrafficManagementSection::_main(values);
            } });
    }

    std::shared_ptr<const FieldSpec> intervalChoice(const QString& key, const QString& label,
        const QString& group, const QString& help, const QString& part,
        const QList<qint64>& seconds)
    {
        return std::make_shared<ChoiceFieldSpec>(
            FieldBase { .key = key,
                .label = label,
                .help = help,
                .group = group,
                .visibleIf = TrafficManagementSection::_shown(part) },
            ChoiceFieldSpec::Options { .options = Intervals::choices(seconds),
                .labelOf
                = [](qint64 value) -> std::optional<QString> { return Intervals::label(value); } });
    }

} // namespace

QString TrafficManagementSection::key() { return u"trafficManagement"_s; }

QStringList TrafficManagementSection::editedFields()
{
    return section_fields::namesOf(numberFields);
}

QStringList TrafficManagementSection::keptFields() { return {}; }

bool TrafficManagementSection::supported(const QString& firmware)
{
    return firmwareAtLeast(firmware, 8);
}

bool TrafficManagementSection::_main(const QVariantMap& values)
{
    return section_fields::isOn(values, u"on"_s);
}

FieldPredicate TrafficManagementSection::_shown(const QString& part)
{
    // `part` is captured by value, since the predicate is stored in a field and runs long after
    // this call has returned.
    return [part](const QVariantMap& values) {
        return _main(values) && section_fields::isOn(values, part);
    };
}

FieldList TrafficManagementSection::fields(const DeviceCaps& caps)
{
    if (!supported(caps.firmware))
        return {};
    return fields();
}

FieldList TrafficManagementSection::fields()
{
    const QString dedup = u"Удаление дубликатов позиций"_s;
    const QString direct = u"Прямой ответ NodeInfo"_s;
    const QString rate = u"Ограничение скорости"_s;
    const QString unknown = u"Unknown Packet Handling"_s;

    FieldList list;
    list << std::make_shared<BoolFieldSpec>(
        FieldBase { .key = u"on"_s, .label = u"Включен"_s, .group = u"Параметры"_s });
    list << partSwitch(u"positionDedup"_s, u"Удаление дубликатов позиций"_s, dedup);
    list << intervalChoice(u"positionMinIntervalSecs"_s, u"Мин. интервал позиционирования (сек)"_s,
        dedup, u"Positions from the same node arriving sooner than this are dropped."_s,
        u"positionDedup"_s,
        { 60, 300, 600, 900, 1800, 3600, 7200, 10800, 14400, 18000, 21600, 43200, 86400 });
    list << partSwitch(u"nodeinfoDirect"_s, u"Прямой ответ NodeInfo"_s, direct);
    list << std::make_shared<ChoiceFieldSpec>(
        FieldBase { .key = u"nodeinfoDirectResponseMaxHops"_s,
            .label = u"Макс кол-во хопов для прямых сообщений"_s,
            .help = u"Only answer requestors within this many hops."_s,
            .group = direct,
            .visibleIf = _shown(u"nodeinfoDirect"_s) },
        ChoiceFieldSpec::Options { .options = { { u"1"_s, 1 }, { u"2"_s, 2 }, { u"3"_s, 3 } } });
    list << partSwitch(u"rateLimit"_s, u"Ограничение скорости"_s, rate);
    list << intervalChoice(u"rateLimitWindowSecs"_s, u"Окно ограничения скорости (сек.)"_s, rate,
        u"The time window packets are counted over."_s, u"rateLimit"_s,
        { 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600 });
    // The range starts at 0, unlike the threshold below, because adjust() has no default for the
    // packet count: switching the rate limit on leaves it at 0 until a number is entered, and
    // check() objects until then.
    list << std::make_shared<IntFieldSpec>(
        FieldBase { .key = u"rateLimitMaxPackets"_s,
            .label = u"Макс пакетов в окне"_s,
            .help = u"The most packets one node may send per window."_s,
            .group = rate,
            .visibleIf = _shown(u"rateLimit"_s) },
        0, 10000);
    list << partSwitch(u"dropUnknown"_s, u"Отбрасывать неизвестные пакеты"_s, unknown);
    // The range starts at 1 because a threshold of 0 is how the message says that this part is
    // off.
    list << std::make_shared<IntFieldSpec>(
        FieldBase { .key = u"unknownPacketThreshold"_s,
            .label = u"Порог передач неизвестных пакетов"_s,
            .help = u"How many per window before the sender is dropped."_s,
            .group = unknown,
            .visibleIf = _shown(u"dropUnknown"_s) },
        1, 10000);
    return list;
}

QVariantMap TrafficManagementSection::read(const Message& trafficManagement)
{
    QVariantMap values;
    section_fields::readMirrored(values, trafficManagement, numberFields);
    // All five numbers count here, also the packet count that no part switch stands for. A message
    // with only rateLimitMaxPackets at 20 therefore reads as "on" with all four parts off.
    bool anySet = false;
    for (const Mirrored& field : numberFields)
        anySet = anySet || section_fields::integerOf(values, QString::fromUtf16(field.name)) != 0;
    values.insert(u"on"_s, anySet);
    // With positionMinIntervalSecs at 300 and the other numbers at 0, positionDedup becomes true
    // and the other three switches false.
    for (const Part& part : parts) {
        values.insert(QString::fromUtf16(part.toggle),
            section_fields::integerOf(values, QString::fromUtf16(part.number)) != 0);
    }
    return values;
}

void TrafficManagementSection::adjust(QVariantMap& values)
{
    // This has to come before the loop below, which looks at the part switches alone. With "on"
    // false, positionDedup true and an interval of 300, the switch is cleared here and the
    // interval then drops to 0; in the other order the 300 would stay.
    if (!_main(values)) {
        for (const Part& part : parts)
            values.insert(QString::fromUtf16(part.toggle), false);
    }
    // A number already set is kept: with rateLimit on, a window of 120 stays and a window of 0
    // becomes 60. A second run changes nothing more, so apply() may adjust values that the form
    // has adjusted before.
    for (const Part& part : parts) {
        const QString number = QString::fromUtf16(part.number);
        if (!section_fields::isOn(values, QString::fromUtf16(part.toggle)))
            values.insert(number, qint64(0));
        else if (section_fields::integerOf(values, number) == 0)
            values.insert(number, part.fallback);
    }
    // Runs last because it needs the window the loop has settled. Tested earlier, a packet count
    // could outlive a window that the loop then sets to 0.
    if (section_fields::integerOf(values, u"rateLimitWindowSecs"_s) == 0)
        values.insert(u"rateLimitMaxPackets"_s, qint64(0));
}

std::optional<QString> TrafficManagementSection::check(const QVariantMap& values)
{
    // Once adjust() has run, a rate limit that is on has a window other than 0, so the count is
    // the one number left to test.
    if (section_fields::isOn(values, u"rateLimit"_s)
        && section_fields::integerOf(values, u"rateLimitMaxPackets"_s) == 0)
        return u"Для ограничения скорости задайте и окно, и число пакетов."_s;
    return std::nullopt;
}

TrafficManagementSection::Message TrafficManagementSection::apply(
    const Message& stored, const QVariantMap& values)
{
    // adjust() fills in what it misses; a map without a key of the form is still refused.
    for (const QString& key : section_fields::namesOf(numberFields) + QStringList { u"on"_s })
        section_fields::take(values, key);
    for (const Part& part : parts)
        section_fields::take(values, QString::fromUtf16(part.toggle));
    // adjust() rewrites its argument in place. Working on a copy leaves the caller's map as the
    // form filled it.
    QVariantMap consistent = values;
    adjust(consistent);
    Message edited = stored;
    section_fields::writeMirrored(edited, consistent, numberFields);
    return edited;
}

QCoro::Task<bool> TrafficManagementSection::save(
    AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values)
{
    return saveSection<TrafficManagementSection>(
        std::move(settings), database, std::move(stored), std::move(values));
}

} // namespace korvane
