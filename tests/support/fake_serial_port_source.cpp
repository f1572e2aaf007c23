/*
 * Answers from the test's port table, raising the failures the test has set.
 */
#include "fake_serial_port_source.h"

#include "core/transport/transport_error.h"

using namespace Qt::StringLiterals;

namespace korvane::test {

QList<QByteArray> FakeSerialPortSource::portNames()
{
    if (listFailure)
        throw TransportError(*listFailure);
    QList<QByteArray> names;
    for (const Port& port : std::as_const(ports))
        names << port.name;
    return names;
}

SerialPortSource::PortTexts FakeSerialPortSource::portTexts(const QByteArray& name)
{
    // Noted before the check, so a lookup that throws is recorded too.
    looked << name;
    if (name == unknownName)
        throw TransportError(u"порт не найден"_s);
    for (const Port& port : std::as_const(ports)) {
        if (port.name == name)
            return port.texts;
    }
    // A name missing from the table gives empty texts, not an error.
    return {};
}

} // namespace korvane::test
