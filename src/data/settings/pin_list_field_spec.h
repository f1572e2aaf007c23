#pragma once

#include "data/settings/choice_option.h"
#include "data/settings/field_spec.h"
#include "data/settings/remote_pins.h"

namespace korvane {

// The list of pins the remote hardware module may touch. Its value is a RemotePins of at most
// maxPins pins, each with a GPIO number from 0 to 255 and a name of at most maxNameBytes UTF-8
// bytes; pinTypes are the type options offered for each pin.
class KORVANE_APP_EXPORT PinListFieldSpec final : public FieldSpec {
public:
    static constexpr int maxGpio = 255;

    PinListFieldSpec(FieldBase base, int maxPins, int maxNameBytes, QList<ChoiceOption> pinTypes);

    Kind kind() const override { return Kind::pinList; }
    int maxPins() const { return m_maxPins; }
    int maxNameBytes() const { return m_maxNameBytes; }
    const QList<ChoiceOption>& pinTypes() const { return m_pinTypes; }

    // A new RemotePins: the first maxPins pins, GPIO numbers clamped into 0 to 255, names cut to
    // maxNameBytes, types kept.
    std::optional<QVariant> normalize(const QVariant& value) const override;

protected:
    void describeKind(QVariantMap& out, const QVariantMap& values) const override;

private:
    int m_maxPins;
    int m_maxNameBytes;
    QList<ChoiceOption> m_pinTypes;
};

} // namespace korvane
