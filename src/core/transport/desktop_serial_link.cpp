#include "core/transport/desktop_serial_link.h"

#include "core/transport/lib_serial_port_device.h"
#include "core/transport/transport_error.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    QString orUnknown(const QString& message)
    {
        return message.isEmpty() ? u"неизвестная ошибка"_s : message;
    }

} // namespace

DesktopSerialLink::DesktopSerialLink(Clock& clock, QObject* parent)
    : DesktopSerialLink(clock, std::make_unique<LibSerialPortDevice>(), parent)
{
}

DesktopSerialLink::DesktopSerialLink(
    Clock& clock, std::unique_ptr<SerialDevice> device, QObject* parent)
    : SerialLink(parent)
    , m_clock(clock)
    , m_device(std::move(device))
{
}

DesktopSerialLink::~DesktopSerialLink()
{
    stopReader();
    if (m_device)
        m_device->close();
}

void DesktopSerialLink::open(const QString& path, int baudRate)
{
    if (m_open || !m_device)
        throw TransportError(u"порт уже был открыт"_s);

    SerialDevice::Result step = m_device->find(path);
    if (step.failed) {
        m_device->close();
        throw TransportError(orUnknown(step.message));
    }
    step = m_device->open();
    if (step.failed) {
        m_device->close();
        throw TransportError(u"не удалось открыть %1: %2"_s.arg(path, orUnknown(step.message)));
    }
    step = m_device->configure(baudRate);
    if (step.failed) {
        m_device->close();
        throw TransportError(orUnknown(step.message));
    }
    m_open = true;
    m_reader = std::jthread(&DesktopSerialLink::readLoop, std::ref(*m_device), this);
}

void DesktopSerialLink::write(QByteArrayView bytes)
{
    if (!m_open || !m_device)
        throw TransportError(u"порт закрыт"_s);
    qsizetype offset = 0;
    while (offset < bytes.size()) {
        const SerialDevice::Result written
            = m_device->write(bytes.sliced(offset), writeAttemptLimit);
        if (written.failed)
            throw TransportError(orUnknown(written.message));
        if (written.value <= 0)
            throw TransportError(u"запись в порт не удалась"_s);
        offset += qsizetype(written.value);
    }
}

QCoro::Task<void> DesktopSerialLink::close()
{
    stopReader();
    if (!m_open)
        co_return;
    m_open = false;
    // From here on only the frame's own references are used: the link may be destroyed while
    // the port waits to be closed.
    std::unique_ptr<SerialDevice> device = std::move(m_device);
    Clock& clock = m_clock;
    // Some USB-serial adapters misbehave when the port is closed right after the last read.
    co_await clock.sleep(closeDelay);
    device->close();
}

void DesktopSerialLink::stopReader()
{
    if (m_reader.joinable()) {
        m_reader.request_stop();
        m_reader.join();
    }
}

void DesktopSerialLink::readLoop(
    std::stop_token stop, SerialDevice& device, DesktopSerialLink* link)
{
    // Runs on the reader thread. `link` is only used as the target of posted events: the link
    // joins this thread before it is destroyed, and events still queued for it are then dropped
    // by Qt together with the object.
    auto post = [link](auto deliver) {
        QMetaObject::invokeMethod(link, std::move(deliver), Qt::QueuedConnection);
    };
    auto fail = [&](const SerialDevice::Result& result) {
        const QString message = orUnknown(result.message);
        post([link, message] { link->deliverFailure(message); });
    };

    bool failed = false;
    while (!stop.stop_requested()) {
        const SerialDevice::Result waited = device.waitForInput(readerPollInterval);
        if (waited.failed) {
            fail(waited);
            failed = true;
            break;
        }
        if (stop.stop_requested())
            break;
        const SerialDevice::Result waiting = device.bytesWaiting();
        if (waiting.failed) {
            fail(waiting);
            failed = true;
            break;
        }
        if (waiting.value <= 0)
            continue;
        QByteArray chunk(qsizetype(waiting.value), Qt::Uninitialized);
        const SerialDevice::Result got = device.read(chunk.data(), chunk.size());
        if (got.failed) {
            fail(got);
            failed = true;
            break;
        }
        if (got.value > 0) {
            chunk.truncate(qsizetype(got.value));
            post([link, chunk = std::move(chunk)] { link->deliverChunk(chunk); });
        }
    }
    if (failed)
        post([link] { link->deliverEnd(); });
}

void DesktopSerialLink::deliverChunk(const QByteArray& chunk)
{
    if (m_open)
        Q_EMIT received(chunk);
}

void DesktopSerialLink::deliverFailure(const QString& message)
{
    if (m_open)
        Q_EMIT failed(message);
}

void DesktopSerialLink::deliverEnd()
{
    if (m_open)
        Q_EMIT finished();
}

} // namespace korvane
