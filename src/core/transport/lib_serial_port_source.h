#pragma once

#include "core/transport/serial_port_source.h"

namespace korvane {

// The ports and port texts libserialport knows. Stateless: every call asks the library afresh
// and frees what it got before returning.
class LibSerialPortSource final : public SerialPortSource {
public:
    QList<QByteArray> portNames() override;
    PortTexts portTexts(const QByteArray& name) override;
};

} // namespace korvane
