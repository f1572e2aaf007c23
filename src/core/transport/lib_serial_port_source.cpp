/*
 * Lists serial ports and fetches their descriptive texts through libserialport. Both methods turn
 * a negative library result into a TransportError by way of raise(), and hand what the library
 * allocated to a unique_ptr, which frees it when the method returns or throws. Names and texts are
 * copied into QByteArray before that release.
 */
#include "core/transport/lib_serial_port_source.h"

#include "core/transport/lib_serial_port_device.h"
#include "core/transport/transport_error.h"

#include <libserialport.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    [[noreturn]] void raise(int code)
    {
        const QString message = LibSerialPortDevice::failure(code).message;
        throw TransportError(message.isEmpty() ? u"неизвестная ошибка"_s : message);
    }

    // Null becomes nullopt, so a text the library does not have stays distinct from an empty one.
    std::optional<QByteArray> bytesOf(const char* text)
    {
        if (!text)
            return std::nullopt;
        return QByteArray(text);
    }

    struct PortListDeleter {
        void operator()(sp_port** list) const { sp_free_port_list(list); }
    };
    struct PortDeleter {
        void operator()(sp_port* port) const { sp_free_port(port); }
    };

} // namespace

QList<QByteArray> LibSerialPortSource::portNames()
{
    sp_port** listed = nullptr;
    const int code = sp_list_ports(&listed);
    if (code < 0)
        raise(code);
    const std::unique_ptr<sp_port*, PortListDeleter> list(listed);
    QList<QByteArray> names;
    // The library ends the list with a null pointer. A port without a name is skipped.
    for (sp_port** port = list.get(); port && *port; ++port) {
        if (const char* name = sp_get_port_name(*port))
            names << QByteArray(name);
    }
    return names;
}

SerialPortSource::PortTexts LibSerialPortSource::portTexts(const QByteArray& name)
{
    sp_port* found = nullptr;
    const int code = sp_get_port_by_name(name.constData(), &found);
    if (code < 0)
        raise(code);
    const std::unique_ptr<sp_port, PortDeleter> port(found);
    return {
        bytesOf(sp_get_port_usb_product(port.get())),
        bytesOf(sp_get_port_description(port.get())),
        bytesOf(sp_get_port_usb_manufacturer(port.get())),
    };
}

} // namespace korvane
