#pragma once

#include "korvane_app_export.h"

#include <QString>
#include <QStringView>

namespace korvane {

// The public MQTT broker of the mesh and its shared account. fromBuild() reads the build
// settings, the one place that names them, so that the MQTT client proxy and the MQTT settings
// section agree; tests make their own. The password is a credential: it is never written to the
// journal or a log.
class KORVANE_APP_EXPORT PublicBroker {
public:
    // `host` without scheme or port (kept in lower case); empty: no public broker.
    PublicBroker(QString host, QString password);

    // The broker this build was configured with.
    static const PublicBroker& fromBuild();

    // The host name in lower case; empty when there is no public broker.
    const QString& host() const { return m_host; }
    const QString& password() const { return m_password; }
    // The shared account's user name: "meshdev".
    static QString user();

    // Whether `host` names this broker, compared without case; never when there is none.
    bool isHost(QStringView host) const;

private:
    QString m_host;
    QString m_password;
};

} // namespace korvane
