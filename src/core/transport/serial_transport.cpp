/*
 * Carries framed messages over a serial link that an injected factory makes. connect() opens the
 * link, wires its signals and writes the wake bytes; received chunks then go through the framer,
 * which posts frames and text to the base class's event queue. close(), a port error and the link
 * finishing all end in closeWith(), where finish() lets the first reason win.
 */
#include "core/transport/serial_transport.h"

#include "core/transport/desktop_serial_link.h"
#include "core/transport/transport_error.h"

#include <QPointer>

#include <exception>

using namespace Qt::StringLiterals;

namespace korvane {

SerialTransport::SerialTransport(SerialPortInfo port, Clock& clock, QObject* parent)
    : SerialTransport(
        std::move(port), [&clock] { return std::make_unique<DesktopSerialLink>(clock); }, parent)
{
}

SerialTransport::SerialTransport(SerialPortInfo port, LinkFactory makeLink, QObject* parent)
    : Transport(parent)
    , m_port(std::move(port))
    , m_makeLink(std::move(makeLink))
{
}

SerialTransport::~SerialTransport()
{
    // Destroying the link stops its reader and releases the port at once.
    if (m_link)
        m_link->disconnect(this);
}

QString SerialTransport::description() const
{
    return u"Serial %1 (%2)"_s.arg(m_port.title, m_port.path);
}

StreamFramer& SerialTransport::framer()
{
    // One framer serves every chunk, because the start of a frame cut off at the end of one chunk
    // waits inside it for the next.
    if (!m_framer) {
        m_framer.emplace([this](QByteArray frame) { postFromRadio(std::move(frame)); },
            [this](QByteArrayView text) { postLog(NodeLogText { QString::fromUtf8(text) }); });
    }
    return *m_framer;
}

QCoro::Task<void> SerialTransport::connect()
{
    if (isClosed())
        throw TransportError(u"порт уже закрыт"_s);
    if (m_link)
        throw TransportError(u"порт уже открыт"_s);

    // The link stays local until open() has returned: if that throws, the link is destroyed here
    // and m_link remains empty.
    std::unique_ptr<SerialLink> link = m_makeLink();
    link->open(m_port.path, m_baudRate);
    SerialLink* opened = link.get();
    m_link = std::move(link);

    QObject::connect(opened, &SerialLink::received, this, [this](const QByteArray& chunk) {
        if (!isClosed())
            framer().add(chunk);
    });
    QObject::connect(opened, &SerialLink::failed, this,
        [this](const QString& message) { closeWith(u"ошибка порта: "_s + message); });
    QObject::connect(opened, &SerialLink::finished, this,
        [this] { closeWith(u"порт закрыт (кабель отключён?)"_s); });

    // The exception is carried out of the handler because C++ forbids co_await inside a catch
    // block, and the link's close has to be awaited.
    std::exception_ptr failure;
    try {
        opened->write(QByteArray(wakeByteCount, wakeByte));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;

    // A failed connect leaves no port open behind it.
    std::unique_ptr<SerialLink> taken = std::move(m_link);
    taken->disconnect(this);
    co_await taken->close();
    std::rethrow_exception(failure);
}

QCoro::Task<void> SerialTransport::send(QByteArray message)
{
    if (!m_link)
        throw TransportError(u"порт не открыт"_s);
    // The frame header holds the length in 16 bits, so 65535 is the largest size it can state.
    if (message.size() > 0xFFFF)
        throw TransportError(u"сообщение длиннее 65535 байт"_s);
    m_link->write(StreamFramer::frame(message));
    co_return;
}

QCoro::Task<void> SerialTransport::close() { return closeWith(u"закрыто"_s); }

QCoro::Task<void> SerialTransport::closeWith(QString reason)
{
    if (!finish(reason))
        co_return;
    if (!m_link)
        co_return;
    // This may run inside one of the link's own signals, so the link is deleted from the event
    // loop rather than when the close returns.
    SerialLink* link = m_link.release();
    link->disconnect(this);
    // From here on only the local link is used, not the transport's members.
    co_await link->close();
    link->deleteLater();
}

} // namespace korvane
