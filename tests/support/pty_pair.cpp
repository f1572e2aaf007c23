#include "support/pty_pair.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace korvane::test {

namespace {

    using Clock = std::chrono::steady_clock;

    int msUntil(Clock::time_point deadline)
    {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return left.count() > 0 ? int(left.count()) : 0;
    }

} // namespace

PtyPair::PtyPair()
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_master < 0)
        return;
    char name[128];
    if (grantpt(m_master) < 0 || unlockpt(m_master) < 0
        || ptsname_r(m_master, name, sizeof name) != 0) {
        hangUp();
        return;
    }
    m_portPath = QString::fromLocal8Bit(name);
}

PtyPair::~PtyPair() { hangUp(); }

bool PtyPair::write(QByteArrayView bytes)
{
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t put
            = ::write(m_master, bytes.data() + written, size_t(bytes.size() - written));
        if (put > 0) {
            written += put;
            continue;
        }
        if (put < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd wanted { m_master, POLLOUT, 0 };
        if (msUntil(deadline) == 0 || poll(&wanted, 1, msUntil(deadline)) == 0)
            return false;
    }
    return true;
}

QByteArray PtyPair::read(qsizetype count, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    QByteArray got;
    while (got.size() < count) {
        char buffer[4096];
        const ssize_t n
            = ::read(m_master, buffer, std::min<size_t>(sizeof buffer, count - got.size()));
        if (n > 0) {
            got.append(buffer, n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
        pollfd wanted { m_master, POLLIN, 0 };
        if (msUntil(deadline) == 0 || poll(&wanted, 1, msUntil(deadline)) == 0)
            break;
    }
    return got;
}

bool PtyPair::portClosed(std::chrono::milliseconds timeout)
{
    // Asking for no event still reports a hang-up, and unread output does not end the wait.
    pollfd wanted { m_master, 0, 0 };
    const int ready = poll(&wanted, 1, int(timeout.count()));
    return ready > 0 && (wanted.revents & POLLHUP);
}

void PtyPair::hangUp()
{
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
}

} // namespace korvane::test
