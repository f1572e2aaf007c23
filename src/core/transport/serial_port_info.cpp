/*
 * Builds the port list by asking a source for names, then for each name's texts, which are decoded
 * and repaired for display. The parameterless overload does this with the system source.
 */
#include "core/transport/serial_port_info.h"

#include "core/transport/ansi_text.h"

#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // A text of the serial library: UTF-8 when it is valid UTF-8, otherwise one character per
    // byte, so that fixAnsiText can still recognise Windows-1251 bytes.
    std::optional<QString> portText(const std::optional<QByteArray>& bytes)
    {
        if (!bytes)
            return std::nullopt;
        // Stateless decoding counts a sequence cut off at the end as an error instead of holding
        // it back.
        QStringDecoder utf8(QStringDecoder::Utf8,
            QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        QString text = utf8.decode(*bytes);
        if (utf8.hasError())
            return QString::fromLatin1(*bytes);
        return text;
    }

} // namespace

QCoro::Task<QList<SerialPortInfo>> listSerialPorts()
{
    co_return listSerialPorts(SerialPortSource::system());
}

QList<SerialPortInfo> listSerialPorts(SerialPortSource& source)
{
    QList<SerialPortInfo> ports;
    for (const QByteArray& name : source.portNames()) {
        if (name.contains("/tty."))
            continue;
        const SerialPortSource::PortTexts texts = source.portTexts(name);
        // Safe to dereference, since portText() is empty only for an absent input. The path stays
        // unrepaired; only the title and subtitle pass through fixAnsiText().
        const QString path = *portText(name);
        // Only an absent text falls through: a product that is present but empty still becomes the
        // title.
        const QString title
            = portText(texts.usbProduct).value_or(portText(texts.description).value_or(path));
        QString subtitle = fixAnsiText(path);
        if (const std::optional<QString> maker = portText(texts.usbManufacturer))
            subtitle += u" · "_s + fixAnsiText(*maker);
        ports << SerialPortInfo { path, fixAnsiText(title), subtitle };
    }
    return ports;
}

} // namespace korvane
