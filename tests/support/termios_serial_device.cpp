#include "support/termios_serial_device.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace korvane::test {

namespace {

    SerialDevice::Result systemFailure()
    {
        return SerialDevice::Result::failure(QString::fromLocal8Bit(std::strerror(errno)));
    }

    qint64 msUntil(std::chrono::steady_clock::time_point deadline)
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now())
            .count();
    }

} // namespace

TermiosSerialDevice::TermiosSerialDevice(std::shared_ptr<Probe> probe)
    : m_probe(std::move(probe))
{
}

TermiosSerialDevice::~TermiosSerialDevice() { close(); }

SerialDevice::Result TermiosSerialDevice::find(const QString& path)
{
    // termios has no port registry; a path that does not exist fails in open().
    m_path = path;
    return Result::ok();
}

SerialDevice::Result TermiosSerialDevice::open()
{
    m_fd
        = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        return systemFailure();
    ++m_probe->opens;
    return Result::ok();
}

SerialDevice::Result TermiosSerialDevice::configure(int baudRate)
{
    if (baudRate != 115200)
        return Result::failure(u"не поддерживается"_s);
    termios settings {};
    if (tcgetattr(m_fd, &settings) < 0)
        return systemFailure();
    cfmakeraw(&settings);
    cfsetispeed(&settings, B115200);
    cfsetospeed(&settings, B115200);
    settings.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    settings.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    if (tcsetattr(m_fd, TCSANOW, &settings) < 0)
        return systemFailure();
    int lines = TIOCM_DTR | TIOCM_RTS;
    ioctl(m_fd, TIOCMBIS, &lines); // no modem lines on a pseudo-terminal
    return Result::ok();
}

SerialDevice::Result TermiosSerialDevice::waitForInput(std::chrono::milliseconds limit)
{
    pollfd wanted { m_fd, POLLIN, 0 };
    if (poll(&wanted, 1, int(limit.count())) < 0 && errno != EINTR)
        return systemFailure();
    return Result::ok();
}

SerialDevice::Result TermiosSerialDevice::bytesWaiting()
{
    int waiting = 0;
    if (ioctl(m_fd, FIONREAD, &waiting) < 0)
        return systemFailure();
    return Result::ok(waiting);
}

SerialDevice::Result TermiosSerialDevice::read(char* into, qint64 size)
{
    const ssize_t got = ::read(m_fd, into, size_t(size));
    if (got < 0)
        return errno == EAGAIN ? Result::ok(0) : systemFailure();
    return Result::ok(got);
}

SerialDevice::Result TermiosSerialDevice::write(
    QByteArrayView bytes, std::chrono::milliseconds limit)
{
    if (m_probe->writeFailure)
        return Result::failure(*m_probe->writeFailure);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    qint64 written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(m_fd, bytes.data() + written, size_t(bytes.size() - written));
        if (put > 0) {
            written += put;
            continue;
        }
        if (put < 0 && errno != EAGAIN && errno != EINTR)
            return systemFailure();
        const qint64 left = msUntil(deadline);
        if (left <= 0)
            break;
        pollfd wanted { m_fd, POLLOUT, 0 };
        if (poll(&wanted, 1, int(left)) < 0 && errno != EINTR)
            return systemFailure();
    }
    return Result::ok(written);
}

void TermiosSerialDevice::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        ++m_probe->closes;
    }
}

} // namespace korvane::test
