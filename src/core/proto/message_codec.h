#pragma once

#include "core/proto/malformed_message_error.h"
#include "korvane_app_export.h"

#include <QByteArray>
#include <QByteArrayView>

#include <google/protobuf/message_lite.h>

#include <optional>

// Decoding and encoding of protocol messages. Decoding always fills a fresh value, so a failure
// never leaves a partly decoded message behind; unknown tags and unlisted enum numbers are kept
// and written back after the listed fields when the value is encoded again.
namespace korvane::proto {

// Replaces the content of `message` with the decoding of `bytes`; false when they are not a valid
// encoding (the message is then in an unspecified state, which is why the templates below decode
// into a fresh value).
KORVANE_APP_EXPORT bool parseInto(google::protobuf::MessageLite& message, QByteArrayView bytes);

// The encoding of `message`: every set field in ascending tag order, then the kept unknown data.
KORVANE_APP_EXPORT QByteArray toBuffer(const google::protobuf::MessageLite& message);

// The decoded message, or nothing when `bytes` are not a valid encoding of M.
template <class M> std::optional<M> tryFromBuffer(QByteArrayView bytes)
{
    std::optional<M> message(std::in_place);
    if (!parseInto(*message, bytes))
        return std::nullopt;
    return message;
}

// The decoded message; raises MalformedMessageError when `bytes` are not a valid encoding of M.
template <class M> M fromBuffer(QByteArrayView bytes)
{
    M message;
    if (!parseInto(message, bytes))
        throw MalformedMessageError(QString::fromStdString(message.GetTypeName()));
    return message;
}

} // namespace korvane::proto
