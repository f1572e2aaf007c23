#pragma once

#include "reserved_port.h"

#include <QProcess>
#include <QString>

#include <memory>

namespace korvane::test {

// A private mosquitto on 127.0.0.1 (plain MQTT, anonymous unless a login is required) that a test
// may stop and start again on the same port, which the shared broker of the test run must never do.
// Its files live in `folder`. Stopped when destroyed.
class MosquittoProcess {
public:
    explicit MosquittoProcess(QString folder);
    ~MosquittoProcess();

    // Whether a mosquitto program is on PATH.
    static bool isInstalled();

    // From the next start on: only `username` with `password` may connect (anonymous clients and
    // wrong passwords are refused as not authorised); an empty username lets anybody in again.
    void requireLogin(const QString& username, const QString& password);

    // Starts the broker (on a free port the first time, on the same port later) and waits until
    // it accepts connections; false when it does not come up within a few seconds.
    bool start();
    // Kills the broker (its clients see the connection drop) and waits for it to exit.
    void stop();
    bool isRunning() const;
    quint16 port() const { return m_port; }

private:
    QString m_folder;
    std::unique_ptr<ReservedPort> m_reserved;
    quint16 m_port = 0;
    QString m_username;
    QString m_password;
    std::unique_ptr<QProcess> m_process;
};

} // namespace korvane::test
