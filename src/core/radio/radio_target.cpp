#include "core/radio/radio_target.h"

#include "core/transport/serial_transport.h"
#include "core/transport/tcp_transport.h"
#include "core/transport/transport_error.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // One builder per link kind. Each builds the transport only; connecting is the session's.

    std::unique_ptr<Transport> createTcpTransport(const Endpoint& endpoint, Clock& clock)
    {
        const HostPort target = splitHostPort(endpoint.address());
        return std::make_unique<TcpTransport>(target.host, target.port, clock);
    }

    std::unique_ptr<Transport> createSerialTransport(const Endpoint& endpoint, Clock& clock)
    {
        // The port by its path, titled with the endpoint's name, at the default 115200 baud.
        return std::make_unique<SerialTransport>(
            SerialPortInfo { endpoint.address(), endpoint.name(), QString() }, clock);
    }

    std::unique_ptr<Transport> createBleTransport(
        const Endpoint& endpoint, const RadioTarget::JournalWriter& journal)
    {
        // The Bluetooth LE transport is not part of this build yet: the device identifier
        // (endpoint.address()), its display name (endpoint.name()) and the journal writer.
        Q_UNUSED(endpoint);
        Q_UNUSED(journal);
        throw TransportError(u"транспорт BLE недоступен"_s);
    }

} // namespace

RadioTarget::RadioTarget(QString title, Endpoint endpoint, Factory factory)
    : m_title(std::move(title))
    , m_endpoint(std::move(endpoint))
    , m_factory(std::move(factory))
{
}

RadioTarget RadioTarget::forEndpoint(const Endpoint& endpoint, Clock& clock)
{
    Factory factory;
    switch (endpoint.kind()) {
    case EndpointKind::ble:
        factory = [endpoint](const JournalWriter& journal) {
            return createBleTransport(endpoint, journal);
        };
        break;
    case EndpointKind::tcp:
        factory = [endpoint, &clock](
                      const JournalWriter&) { return createTcpTransport(endpoint, clock); };
        break;
    case EndpointKind::serial:
        factory = [endpoint, &clock](
                      const JournalWriter&) { return createSerialTransport(endpoint, clock); };
        break;
    }
    return RadioTarget(endpoint.title(), endpoint, std::move(factory));
}

std::unique_ptr<Transport> RadioTarget::create(const JournalWriter& journal) const
{
    return m_factory(journal);
}

} // namespace korvane
