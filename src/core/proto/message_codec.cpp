#include "core/proto/message_codec.h"

#include <QLoggingCategory>

#include <google/protobuf/stubs/logging.h>

#include <limits>

namespace korvane::proto {

namespace {

    Q_LOGGING_CATEGORY(lcProtobuf, "korvane.protobuf")

    // Routes the protocol-buffers library's own log lines into Qt logging. Debug builds of the
    // generated code complain about every string field holding invalid UTF-8; radio input does
    // that routinely (a node name cut in the middle of a character), decoding keeps the bytes as
    // they are, and the readers replace what cannot be shown, so that complaint is dropped.
    void forwardProtobufLog(
        google::protobuf::LogLevel level, const char* file, int line, const std::string& text)
    {
        if (text.find("invalid UTF-8") != std::string::npos)
            return;
        const QString message = QString::fromStdString(text);
        switch (level) {
        case google::protobuf::LOGLEVEL_INFO:
            qCInfo(lcProtobuf, "%s:%d: %ls", file, line, qUtf16Printable(message));
            break;
        case google::protobuf::LOGLEVEL_WARNING:
            qCWarning(lcProtobuf, "%s:%d: %ls", file, line, qUtf16Printable(message));
            break;
        default:
            qCCritical(lcProtobuf, "%s:%d: %ls", file, line, qUtf16Printable(message));
            break;
        }
    }

    // Installed when the library loads, before any message is decoded or encoded.
    [[maybe_unused]] const auto s_previousLogHandler
        = google::protobuf::SetLogHandler(&forwardProtobufLog);

} // namespace

bool parseInto(google::protobuf::MessageLite& message, QByteArrayView bytes)
{
    if (bytes.size() > std::numeric_limits<int>::max())
        return false;
    // "Partial": the schema has no required fields, so the initialisation check would only cost.
    return message.ParsePartialFromArray(bytes.data(), static_cast<int>(bytes.size()));
}

QByteArray toBuffer(const google::protobuf::MessageLite& message)
{
    const size_t size = message.ByteSizeLong();
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    if (size > 0)
        message.SerializeWithCachedSizesToArray(reinterpret_cast<uint8_t*>(bytes.data()));
    return bytes;
}

} // namespace korvane::proto
