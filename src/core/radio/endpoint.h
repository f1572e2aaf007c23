#pragma once

#include "core/async/clock.h"

#include "korvane_app_export.h"

#include <QMetaType>
#include <QString>
#include <QStringView>

#include <optional>

namespace korvane {

class RadioTarget;

// The kind of link an endpoint names. Stored by name ("ble", "tcp", "serial"); the declaration
// order is also the order of the title labels.
enum class EndpointKind { ble, tcp, serial };

// "ble", "tcp" or "serial".
KORVANE_APP_EXPORT QString endpointKindName(EndpointKind kind);
// The kind stored under `name`, or nothing for any other text (the reader of the stored row
// decides how to fail).
KORVANE_APP_EXPORT std::optional<EndpointKind> endpointKindFromName(QStringView name);

// A host and a port read from one address text.
struct KORVANE_APP_EXPORT HostPort {
    QString host;
    int port = 0;

    friend bool operator==(const HostPort&, const HostPort&) = default;
};

// Reads "host:port" ("[v6]:port" for IPv6) into its parts; never fails. The port defaults to 4403
// when it is missing or not a number; an IPv6 address without brackets stays whole as the host.
// The port is not checked against the TCP range here (a bad one fails the connect); numbers
// beyond the integer range are clamped so that they stay out of it.
KORVANE_APP_EXPORT HostPort splitHostPort(QStringView address);

// One radio link the user can connect to: a Bluetooth LE device, a network address or a serial
// port, with the name to show. A plain value; what the connection screen offers and what the
// recent connections remember. toTarget() turns it into what the radio session connects to.
class KORVANE_APP_EXPORT Endpoint {
public:
    Endpoint() = default;
    Endpoint(EndpointKind kind, QString address, QString name = {});

    EndpointKind kind() const { return m_kind; }
    // ble: the platform's device identifier; tcp: "host:port" ("[v6]:port"); serial: the port path.
    const QString& address() const { return m_address; }
    // Display name; empty for an address the user typed.
    const QString& name() const { return m_name; }

    // "BLE", "TCP" or "USB", a blank, then the name, or the address when the name is empty.
    QString title() const;

    // The target of this endpoint: its title, the endpoint and a factory of fresh transports
    // (TCP transports wait on `clock`).
    RadioTarget toTarget(Clock& clock = Clock::system()) const;

    friend bool operator==(const Endpoint&, const Endpoint&) = default;

private:
    EndpointKind m_kind = EndpointKind::tcp;
    QString m_address;
    QString m_name;
};

} // namespace korvane

Q_DECLARE_METATYPE(korvane::Endpoint)
