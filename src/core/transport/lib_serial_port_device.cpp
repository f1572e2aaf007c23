/*
 * Adapts libserialport's C calls to the SerialDevice interface. find() obtains the port handle,
 * open() opens it and configure() applies the line settings; waiting, reading and writing rely on
 * that order. Return codes pass through answer() or failure(), which turn negative ones into
 * failed results with a text. close() releases whatever handles are held.
 */
#include "core/transport/lib_serial_port_device.h"

#include <QFile>

#include <libserialport.h>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // The library's result as a device result: negative codes are failures.
    SerialDevice::Result answer(int code)
    {
        // Non-negative codes are kept as the value, so 12 from a read means twelve bytes and 0
        // means none.
        return code < 0 ? LibSerialPortDevice::failure(code) : SerialDevice::Result::ok(code);
    }

} // namespace

LibSerialPortDevice::~LibSerialPortDevice() { close(); }

SerialDevice::Result LibSerialPortDevice::failure(int code)
{
    switch (code) {
    case SP_ERR_FAIL: {
        char* text = sp_last_error_message();
        // Copied into a QString first, because the library's buffer is freed on the next line.
        QString message = text ? QString::fromLocal8Bit(text) : QString();
        sp_free_error_message(text);
        return Result::failure(message);
    }
    case SP_ERR_ARG:
        return Result::failure(u"неверный аргумент"_s);
    case SP_ERR_MEM:
        return Result::failure(u"не хватает памяти"_s);
    case SP_ERR_SUPP:
        return Result::failure(u"не поддерживается"_s);
    default:
        return Result::failure({});
    }
}

SerialDevice::Result LibSerialPortDevice::find(const QString& path)
{
    // Releases a port left from an earlier find(), whose handle would otherwise be overwritten and
    // leaked.
    close();
    const int code = sp_get_port_by_name(QFile::encodeName(path).constData(), &m_port);
    if (code == SP_ERR_ARG) {
        // The only argument is the name: the library found no such port.
        m_port = nullptr;
        return Result::failure(u"порт не найден"_s);
    }
    if (code < 0) {
        Result failed = failure(code);
        m_port = nullptr;
        return failed;
    }
    return Result::ok();
}

SerialDevice::Result LibSerialPortDevice::open()
{
    if (!m_port)
        return Result::failure(u"порт не найден"_s);
    const int code = sp_open(m_port, SP_MODE_READ_WRITE);
    if (code < 0)
        return failure(code);
    // Set only after success, so close() does not call sp_close() on a port that was found but
    // never opened.
    m_open = true;
    return Result::ok();
}

SerialDevice::Result LibSerialPortDevice::configure(int baudRate)
{
    sp_port_config* config = nullptr;
    int code = sp_new_config(&config);
    if (code < 0)
        return failure(code);
    code = sp_set_config_baudrate(config, baudRate);
    // Each step runs only if the previous ones succeeded, so code keeps the first failure. The
    // result is 8 data bits, no parity, 1 stop bit.
    if (code >= 0)
        code = sp_set_config_bits(config, 8);
    if (code >= 0)
        code = sp_set_config_parity(config, SP_PARITY_NONE);
    if (code >= 0)
        code = sp_set_config_stopbits(config, 1);
    if (code >= 0)
        code = sp_set_config_flowcontrol(config, SP_FLOWCONTROL_NONE);
    if (code >= 0)
        code = sp_set_config_dtr(config, SP_DTR_ON);
    if (code >= 0)
        code = sp_set_config_rts(config, SP_RTS_ON);
    // The steps above only fill the config object; this call applies them to the port.
    if (code >= 0)
        code = sp_set_config(m_port, config);
    // The failure text is read before freeing, which may change the system's error number.
    Result result = answer(code);
    sp_free_config(config);
    return result;
}

SerialDevice::Result LibSerialPortDevice::waitForInput(std::chrono::milliseconds limit)
{
    // The event set is created on the first wait and reused until close() frees it.
    if (!m_events) {
        int code = sp_new_event_set(&m_events);
        if (code >= 0)
            code = sp_add_port_events(m_events, m_port, SP_EVENT_RX_READY);
        if (code < 0)
            return failure(code);
    }
    // Running out of time is not a failure for sp_wait(), so success does not prove that input
    // arrived; callers ask bytesWaiting() next.
    return answer(sp_wait(m_events, unsigned(limit.count())));
}

SerialDevice::Result LibSerialPortDevice::bytesWaiting()
{
    return answer(sp_input_waiting(m_port));
}

SerialDevice::Result LibSerialPortDevice::read(char* into, qint64 size)
{
    return answer(sp_nonblocking_read(m_port, into, size_t(size)));
}

SerialDevice::Result LibSerialPortDevice::write(
    QByteArrayView bytes, std::chrono::milliseconds limit)
{
    // May store fewer bytes than given when the limit expires; the value is the count written, and
    // the caller sends the rest.
    return answer(
        sp_blocking_write(m_port, bytes.data(), size_t(bytes.size()), unsigned(limit.count())));
}

void LibSerialPortDevice::close()
{
    // The event set goes first, as it refers to the port's handle. Clearing each field lets find()
    // and the destructor call close() repeatedly without freeing twice.
    if (m_events) {
        sp_free_event_set(m_events);
        m_events = nullptr;
    }
    if (m_open) {
        sp_close(m_port);
        m_open = false;
    }
    if (m_port) {
        sp_free_port(m_port);
        m_port = nullptr;
    }
}

} // namespace korvane
