#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <chrono>

namespace korvane::test {

// A pseudo-terminal pair standing in for a radio on a serial cable: the test holds the master
// end, and the slave's path is the "serial port" a transport opens. The master is non-blocking;
// every wait is bounded.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool isOpen() const { return m_master >= 0; }
    QString portPath() const { return m_portPath; }
    int masterFd() const { return m_master; }

    // Writes all of `bytes` to the port's reader; false if that did not happen within 5 s.
    bool write(QByteArrayView bytes);
    // Reads from what the port wrote until `count` bytes have arrived or `timeout` passed.
    QByteArray read(qsizetype count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // True when the port end has been closed (the master sees a hang-up) within `timeout`.
    bool portClosed(std::chrono::milliseconds timeout);
    // Hangs up: closes the master end, as when a cable is pulled.
    void hangUp();

private:
    int m_master = -1;
    QString m_portPath;
};

} // namespace korvane::test
