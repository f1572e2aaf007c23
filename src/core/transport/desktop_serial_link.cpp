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
    m_reader = std::jthread(
        [this, &device = *m_device](std::stop_token stop) { readLoop(std::move(stop), device); });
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
    // Leave the driver a pause between the reader's last call and the close.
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

void DesktopSerialLink::readLoop(std::stop_token stop, SerialDevice& device)
{
    // Runs on the reader thread and touches nothing of the link but `device` and the inbox. The
    // link joins this thread before it closes or destroys the device, and a wake-up still queued
    // when the link is destroyed is dropped by Qt together with the object.
    auto fail = [this](const SerialDevice::Result& result) {
        hand({ Input::Kind::Failure, {}, orUnknown(result.message) });
        hand({ Input::Kind::End, {}, {} });
    };
    while (!stop.stop_requested()) {
        const SerialDevice::Result waited = device.waitForInput(readerPollInterval);
        if (waited.failed)
            return fail(waited);
        if (stop.stop_requested())
            return;
        const SerialDevice::Result waiting = device.bytesWaiting();
        if (waiting.failed)
            return fail(waiting);
        if (waiting.value <= 0)
            continue;
        QByteArray chunk(qsizetype(waiting.value), Qt::Uninitialized);
        const SerialDevice::Result got = device.read(chunk.data(), chunk.size());
        if (got.failed)
            return fail(got);
        if (got.value > 0) {
            chunk.truncate(qsizetype(got.value));
            hand({ Input::Kind::Chunk, std::move(chunk), {} });
        }
    }
}

void DesktopSerialLink::hand(Input input)
{
    bool wake = false;
    {
        const std::lock_guard lock(m_inboxLock);
        m_inbox.push_back(std::move(input));
        wake = !std::exchange(m_wakePending, true);
    }
    if (wake)
        QMetaObject::invokeMethod(this, "drainInbox", Qt::QueuedConnection);
}

void DesktopSerialLink::drainInbox()
{
    std::vector<Input> inputs;
    {
        const std::lock_guard lock(m_inboxLock);
        inputs.swap(m_inbox);
        m_wakePending = false;
    }
    // A listener may close the link while it handles one input; what follows is then dropped.
    for (const Input& input : inputs) {
        if (!m_open)
            return;
        switch (input.kind) {
        case Input::Kind::Chunk:
            Q_EMIT received(input.chunk);
            break;
        case Input::Kind::Failure:
            Q_EMIT failed(input.message);
            break;
        case Input::Kind::End:
            Q_EMIT finished();
            break;
        }
    }
}

} // namespace korvane
