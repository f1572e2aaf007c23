/*
 * Converts a pin list between its typed form and the list of maps that screens use. toVariantList
 * writes the maps, and fromVariant accepts either form and checks the entry types, with
 * numberEntry telling a missing number from a wrong one.
 */
#include "data/settings/remote_pins.h"

#include "data/settings/field_values.h"

#include <QVariantMap>

#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // The number under `name`, 0 when the map lacks it; none when it is not a number.
    std::optional<int> numberEntry(const QVariantMap& map, const QString& name)
    {
        const auto found = map.constFind(name);
        if (found == map.cend())
            return 0;
        // Limiting the number to the range of int keeps the cast below exact.
        const std::optional<qint64> number = field_values::integer(
            *found, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        if (!number)
            return std::nullopt;
        return int(*number);
    }

} // namespace

RemotePins::RemotePins(QList<RemotePin> pins)
    : m_pins(std::move(pins))
{
}

QVariantList RemotePins::toVariantList() const
{
    QVariantList list;
    for (const RemotePin& pin : m_pins)
        list.append(QVariantMap {
            { u"gpio"_s, pin.gpio }, { u"name"_s, pin.name }, { u"type"_s, pin.type } });
    return list;
}

std::optional<RemotePins> RemotePins::fromVariant(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<RemotePins>())
        return value.value<RemotePins>();
    // An empty list passes this test and gives an empty RemotePins, not none.
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QList<RemotePin> pins;
    for (const QVariant& element : value.toList()) {
        if (element.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        const QVariantMap map = element.toMap();
        const std::optional<int> gpio = numberEntry(map, u"gpio"_s);
        const std::optional<int> type = numberEntry(map, u"type"_s);
        // The default is a QString and not an invalid QVariant, so a missing name passes the type
        // test below.
        const QVariant name = map.value(u"name"_s, QString());
        // One bad entry refuses the whole list.
        if (!gpio || !type || name.typeId() != QMetaType::QString)
            return std::nullopt;
        pins.append({ *gpio, name.toString(), *type });
    }
    return RemotePins(std::move(pins));
}

} // namespace korvane
