/*
 * Brings a value into the limits of the pin list and describes the field to a screen as plain map
 * entries. Normalizing repairs what it can, by cutting and clamping, and refuses only a value that
 * cannot be read as pins.
 */
#include "data/settings/pin_list_field_spec.h"

#include "core/common/utf8_text.h"

#include <QVariantList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace korvane {

PinListFieldSpec::PinListFieldSpec(
    FieldBase base, int maxPins, int maxNameBytes, QList<ChoiceOption> pinTypes)
    : FieldSpec(std::move(base))
    , m_maxPins(maxPins)
    , m_maxNameBytes(maxNameBytes)
    , m_pinTypes(std::move(pinTypes))
{
}

std::optional<QVariant> PinListFieldSpec::normalize(const QVariant& value) const
{
    const std::optional<RemotePins> given = RemotePins::fromVariant(value);
    if (!given)
        return std::nullopt;
    QList<RemotePin> pins;
    // Taking at least 0 and at most the list's size keeps first() within its valid range. With a
    // limit of 4, six pins give the first four and two pins give both.
    for (const RemotePin& pin :
        given->pins().first(std::min<qsizetype>(given->pins().size(), std::max(m_maxPins, 0)))) {
        // A GPIO number of 300 becomes 255 and one of -3 becomes 0.
        pins.append({ std::clamp(pin.gpio, 0, maxGpio), utf8::truncated(pin.name, m_maxNameBytes),
            pin.type });
    }
    return QVariant::fromValue(RemotePins(std::move(pins)));
}

void PinListFieldSpec::describeKind(QVariantMap& out, const QVariantMap& values) const
{
    out.insert(u"maxPins"_s, m_maxPins);
    out.insert(u"maxNameBytes"_s, m_maxNameBytes);
    QVariantList types;
    for (const ChoiceOption& option : m_pinTypes)
        types.append(option.toVariant());
    out.insert(u"pinTypes"_s, types);
    // The pins as a plain list, which a screen can read without knowing the gadget.
    const std::optional<RemotePins> pins = RemotePins::fromVariant(values.value(key()));
    // A missing or unreadable value still yields the entry, as an empty list.
    out.insert(u"pins"_s, pins ? pins->toVariantList() : QVariantList());
}

} // namespace korvane
