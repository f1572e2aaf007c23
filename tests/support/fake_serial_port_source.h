#pragma once

#include "core/transport/serial_port_source.h"

#include <QString>

#include <optional>

namespace korvane::test {

// A port table set by the test; remembers which ports were looked up.
class FakeSerialPortSource final : public SerialPortSource {
public:
    struct Port {
        QByteArray name;
        PortTexts texts;
    };

    QList<QByteArray> portNames() override;
    PortTexts portTexts(const QByteArray& name) override;

    QList<Port> ports;
    std::optional<QString> listFailure; // listing raises this text
    QByteArray unknownName; // looking up this port raises
    QList<QByteArray> looked;
};

} // namespace korvane::test
