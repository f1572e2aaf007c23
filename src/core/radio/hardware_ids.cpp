/*
 * Builds a table of a radio's identifiers from up to four optional sources and renders it as text.
 * rows() does the work, substituting a placeholder where a source is absent, and asText() joins
 * its result, so both show the same values in the same order.
 */
#include "core/radio/hardware_ids.h"

#include "core/proto/enum_values.h"
#include "core/proto/mesh.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // The view borrows the string's storage, so it must not outlive the string; rows() uses it on
    // members only.
    QByteArrayView bytesOf(const std::string& bytes)
    {
        return QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }

    QString orMissing(const QString& value) { return value.isEmpty() ? u"нет"_s : value; }

} // namespace

HardwareIds::HardwareIds(std::optional<meshtastic::MyNodeInfo> myInfo,
    std::optional<meshtastic::User> user, std::optional<meshtastic::DeviceMetadata> metadata,
    std::optional<QString> connection)
    : m_myInfo(std::move(myInfo))
    , m_user(std::move(user))
    , m_metadata(std::move(metadata))
    , m_connection(std::move(connection))
{
}

QString HardwareIds::hex(QByteArrayView bytes, const QString& separator)
{
    static constexpr char digits[] = "0123456789abcdef";
    QString text;
    text.reserve(bytes.size() * (2 + separator.size()));
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            text += separator;
        // A plain char may be signed, and a byte such as 0xff would then give a negative index
        // into digits. With ":" as separator, the bytes 0x0a 0xff become "0a:ff".
        const auto byte = static_cast<unsigned char>(bytes[i]);
        text += QLatin1Char(digits[byte >> 4]);
        text += QLatin1Char(digits[byte & 0xF]);
    }
    return text;
}

QList<HardwareIds::Row> HardwareIds::rows() const
{
    const QString nodeId = m_myInfo ? proto::nodeIdString(m_myInfo->my_node_num()) : QString();

    QString model = u"нет"_s;
    // The device metadata takes precedence over the user record when both are present.
    if (m_metadata)
        model = proto::nameOf(m_metadata->hw_model());
    else if (m_user)
        model = proto::nameOf(m_user->hw_model());

    const QByteArrayView mac = m_user ? bytesOf(m_user->macaddr()) : QByteArrayView();
    QString macTail = u"—"_s;
    // Compares the last four of the six MAC bytes, as eight hex digits, with the node id minus its
    // first character. The dash stays when either side is missing or the MAC has another length,
    // so "нет" here means a real mismatch.
    if (mac.size() == 6 && m_myInfo)
        macTail = hex(mac.sliced(2)) == QStringView(nodeId).mid(1) ? u"да"_s : u"нет"_s;

    // Without MyNodeInfo the view is empty, so the id row shows the placeholder and the length row
    // shows 0.
    const QByteArrayView deviceId = m_myInfo ? bytesOf(m_myInfo->device_id()) : QByteArrayView();

    return {
        { u"Подключение"_s, orMissing(m_connection.value_or(QString())) },
        { u"Node id"_s, orMissing(nodeId) },
        { u"Прошивка"_s,
            orMissing(
                m_metadata ? QString::fromStdString(m_metadata->firmware_version()) : QString()) },
        { u"Модель (hw_model)"_s, model },
        { u"pio_env"_s,
            orMissing(m_myInfo ? QString::fromStdString(m_myInfo->pio_env()) : QString()) },
        { u"MAC (User.macaddr)"_s, orMissing(hex(mac, u":"_s)) },
        { u"Хвост MAC = node id"_s, macTail },
        { u"device_id (MyNodeInfo)"_s, orMissing(hex(deviceId)) },
        { u"Длина device_id"_s, QString::number(deviceId.size()) + u" байт"_s },
        { u"Перезагрузок"_s, m_myInfo ? QString::number(m_myInfo->reboot_count()) : u"—"_s },
    };
}

QString HardwareIds::asText() const
{
    QStringList lines;
    // The binding relies on Row having exactly two members, label first.
    for (const auto& [label, value] : rows())
        lines << label + u": "_s + value;
    return lines.join(u'\n');
}

} // namespace korvane
