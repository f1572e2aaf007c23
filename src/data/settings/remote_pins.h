#pragma once

#include "korvane_app_export.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

namespace korvane {

// One pin of the remote hardware list: its GPIO number, a name and the remote-hardware pin type
// number.
struct RemotePin {
    int gpio = 0;
    QString name;
    int type = 0;

    friend bool operator==(const RemotePin&, const RemotePin&) = default;
};

// The value of a pin-list field: the pins in order. Compared by value, so a list rebuilt with the
// same pins is not an edit. The screens read it as `pins`, a list of {"gpio", "name", "type"}.
class KORVANE_APP_EXPORT RemotePins {
    Q_GADGET
    Q_PROPERTY(QVariantList pins READ toVariantList)

public:
    RemotePins() = default;
    explicit RemotePins(QList<RemotePin> pins);

    const QList<RemotePin>& pins() const { return m_pins; }
    QVariantList toVariantList() const;

    // The pins held by `value`: a RemotePins, or a list of maps with "gpio" and "type" numbers and
    // a "name" text (as a screen hands them over; a missing entry takes its default). None for
    // anything else, and for a list whose entries have the wrong types.
    static std::optional<RemotePins> fromVariant(const QVariant& value);

    friend bool operator==(const RemotePins&, const RemotePins&) = default;

private:
    QList<RemotePin> m_pins;
};

} // namespace korvane
