#include "core/radio/radio_target.h"

#include "core/transport/ble_transport.h"
#include "core/transport/serial_transport.h"
#include "core/transport/tcp_transport.h"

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
        const Endpoint& endpoint, const RadioTarget::JournalWriter& journal, Clock& clock)
    {
        // The device by its platform identifier, shown with its name; the transport writes its
        // connect progress through the session's journal writer.
        return std::make_unique<BleTransport>(endpoint.address(), endpoint.name(), journal, clock);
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
        factory = [endpoint, &clock](const JournalWriter& journal) {
            return createBleTransport(endpoint, journal, clock);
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
