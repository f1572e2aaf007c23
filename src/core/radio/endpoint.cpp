/*
 * Parses and names the links a user can connect to. splitHostPort cuts an address into host and
 * port text and leaves the number to portOrDefault, which falls back to the default only for text
 * that is not a number. The kind names are read back by comparing against endpointKindName, so
 * writing and reading share one spelling.
 */
#include "core/radio/endpoint.h"

#include "core/radio/radio_target.h"
#include "core/transport/tcp_transport.h"

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // The decimal integer of `text`, clamped to the int range; nothing when it is not one.
    std::optional<int> portNumber(QStringView text)
    {
        bool ok = false;
        const qlonglong value = text.toLongLong(&ok);
        if (ok) {
            // Clamping avoids a narrowing cast that could land on a valid port: 4294971699 would
            // wrap to 4403, but becomes 2147483647 here.
            return static_cast<int>(std::clamp<qlonglong>(
                value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
        }
        // Digits beyond the 64-bit range are still a number, just far outside any port.
        const QStringView digits = text.trimmed();
        const QStringView unsignedDigits
            = digits.startsWith(u'-') || digits.startsWith(u'+') ? digits.mid(1) : digits;
        // Empty text or a lone sign is not a number, so "host:" ends up with the default port.
        if (unsignedDigits.isEmpty())
            return std::nullopt;
        for (const QChar c : unsignedDigits) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
        }
        return digits.startsWith(u'-') ? std::numeric_limits<int>::min()
                                       : std::numeric_limits<int>::max();
    }

    int portOrDefault(QStringView text)
    {
        return portNumber(text).value_or(TcpTransport::defaultPort);
    }

} // namespace

QString endpointKindName(EndpointKind kind)
{
    switch (kind) {
    case EndpointKind::ble:
        return u"ble"_s;
    case EndpointKind::tcp:
        return u"tcp"_s;
    case EndpointKind::serial:
        return u"serial"_s;
    }
    return {};
}

std::optional<EndpointKind> endpointKindFromName(QStringView name)
{
    // A new kind must be added to this list as well as to endpointKindName, or its stored name
    // will not be read back. The comparison is case-sensitive.
    for (const auto kind : { EndpointKind::ble, EndpointKind::tcp, EndpointKind::serial }) {
        if (name == endpointKindName(kind))
            return kind;
    }
    return std::nullopt;
}

HostPort splitHostPort(QStringView address)
{
    const QStringView text = address.trimmed();
    if (text.startsWith(u'[')) {
        const auto close = text.indexOf(u']');
        if (close > 0) {
            // For "[v6]:4500" the bracket closes at 3, so the host is the 2 characters from index
            // 1, "v6", and the rest is ":4500". Without a closing bracket the text falls through
            // to the colon rule below.
            const QStringView host = text.sliced(1, close - 1);
            const QStringView rest = text.sliced(close + 1);
            const int port
                = rest.startsWith(u':') ? portOrDefault(rest.sliced(1)) : TcpTransport::defaultPort;
            return { host.toString(), port };
        }
    }
    const auto colon = text.indexOf(u':');
    // Splits only at a single colon that is not the first character: "host:4500" is cut, while
    // "a:b:c" and ":4500" stay whole as the host.
    if (colon > 0 && text.indexOf(u':', colon + 1) < 0)
        return { text.first(colon).toString(), portOrDefault(text.sliced(colon + 1)) };
    return { text.toString(), TcpTransport::defaultPort };
}

Endpoint::Endpoint(EndpointKind kind, QString address, QString name)
    : m_kind(kind)
    , m_address(std::move(address))
    , m_name(std::move(name))
{
}

QString Endpoint::title() const
{
    QString label;
    switch (m_kind) {
    case EndpointKind::ble:
        label = u"BLE"_s;
        break;
    case EndpointKind::tcp:
        label = u"TCP"_s;
        break;
    case EndpointKind::serial:
        label = u"USB"_s;
        break;
    }
    return label + u' ' + (m_name.isEmpty() ? m_address : m_name);
}

RadioTarget Endpoint::toTarget(Clock& clock) const
{
    return RadioTarget::forEndpoint(*this, clock);
}

} // namespace korvane
