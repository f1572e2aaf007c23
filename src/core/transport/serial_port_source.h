#pragma once

#include "korvane_app_export.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace korvane {

// Where the serial port listing reads its ports: the names the platform's serial library
// lists and the texts it knows of each, as the raw zero-terminated byte strings it gives. The
// application uses libserialport (system()); tests give their own table. Reading opens no port.
class KORVANE_APP_EXPORT SerialPortSource {
public:
    // What the library tells of one port; a text it does not know is absent.
    struct PortTexts {
        std::optional<QByteArray> usbProduct;
        std::optional<QByteArray> description;
        std::optional<QByteArray> usbManufacturer;
    };

    virtual ~SerialPortSource();

    // The ports present, in the library's order; raises TransportError when it cannot list them.
    virtual QList<QByteArray> portNames() = 0;
    // The texts of the port called `name`; raises TransportError when the library does not know
    // it. The port's handle is released before this returns, also when it raises.
    virtual PortTexts portTexts(const QByteArray& name) = 0;

    // The platform's serial library.
    static SerialPortSource& system();
};

} // namespace korvane
