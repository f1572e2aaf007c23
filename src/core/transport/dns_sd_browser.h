#pragma once

#include "korvane_app_export.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace korvane {

// One service seen by a DNS-SD browse, filled in as it is resolved.
struct DnsSdService {
    QString name; // the service instance name, e.g. "Probe Node"
    QString hostName; // the target host as advertised, e.g. "radio.local."; empty until resolved
    std::optional<int> port; // absent until resolved
    QList<QHostAddress> addresses;
    // TXT entries by lower-case key; absent until resolved. Values are raw bytes.
    std::optional<QMap<QByteArray, QByteArray>> txt;
};

// One DNS-SD browse for one service type, with every service resolved and its IPv4 addresses
// looked up as it is found. The platform facility behind LAN discovery; NetDiscovery makes one
// per browse and destroys it after stop(). Runs on the UI thread.
class KORVANE_APP_EXPORT DnsSdBrowser : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~DnsSdBrowser() override;

    // Starts browsing for `type` (e.g. "_meshtastic._tcp"); raises TransportError when the
    // platform cannot browse.
    virtual QCoro::Task<void> start(const QString& type) = 0;
    // Stops browsing; no change is reported afterwards.
    virtual QCoro::Task<void> stop() = 0;
    // The services currently known, in the order they were found.
    virtual QList<DnsSdService> services() const = 0;

Q_SIGNALS:
    // The set of services or what is known of one of them changed.
    void servicesChanged();
};

} // namespace korvane
