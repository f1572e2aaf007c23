#pragma once

#include "core/async/clock.h"
#include "core/radio/endpoint.h"
#include "core/transport/transport.h"

#include "korvane_app_export.h"

#include <QString>

#include <functional>
#include <memory>

namespace korvane {

// What the radio session connects to: a display title, the endpoint it was made from, and a
// factory that builds a new, unconnected transport for every connect attempt (a transport is
// never reused). A plain value; copies share the factory.
class KORVANE_APP_EXPORT RadioTarget {
public:
    // Writes one text to the journal as an application line; the session passes its own writer.
    using JournalWriter = std::function<void(const QString&)>;
    using Factory = std::function<std::unique_ptr<Transport>(const JournalWriter&)>;

    RadioTarget(QString title, Endpoint endpoint, Factory factory);

    // The target of `endpoint` with the transport factory of its kind.
    static RadioTarget forEndpoint(const Endpoint& endpoint, Clock& clock = Clock::system());

    const QString& title() const { return m_title; }
    const Endpoint& endpoint() const { return m_endpoint; }

    // A fresh, unconnected transport of the endpoint's kind. Only the Bluetooth LE transport
    // writes to `journal`.
    std::unique_ptr<Transport> create(const JournalWriter& journal = {}) const;

private:
    QString m_title;
    Endpoint m_endpoint;
    Factory m_factory;
};

} // namespace korvane
