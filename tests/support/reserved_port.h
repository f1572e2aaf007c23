#pragma once

#include <QtGlobal>

namespace korvane::test {

// A TCP port on 127.0.0.1 that the kernel chose and that stays this test's while the object
// lives: a socket is bound to it, with address reuse, but never listens. Connections to the port
// are refused; the kernel gives the port to no one else (neither for another port-0 listen nor
// as a client's own port), yet a server of this test that asks for address reuse (QTcpServer
// does, and so does mosquitto) may listen on it, stop and listen again. For tests that need a
// port where nothing listens, or a server that goes away and comes back at the same address.
class ReservedPort {
public:
    ReservedPort();
    ~ReservedPort();
    ReservedPort(const ReservedPort&) = delete;
    ReservedPort& operator=(const ReservedPort&) = delete;

    // 0 when no port could be had.
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

} // namespace korvane::test
