#pragma once

#include "core/proto/message_codec.h"
#include "core/proto/message_fields.h"

#include <google/protobuf/message.h>

#include <QString>

#include <functional>
#include <memory>

namespace korvane::test {

// A fresh, empty message of the type with the full name `fullName`.
inline std::unique_ptr<google::protobuf::Message> newMessage(const QString& fullName)
{
    const auto* type = proto::messageType(fullName);
    if (type == nullptr)
        return nullptr;
    return std::unique_ptr<google::protobuf::Message>(
        google::protobuf::MessageFactory::generated_factory()->GetPrototype(type)->New());
}

// One golden-bytes row: a value built in code and the hex text its encoding must give.
struct EncodeCase {
    const char* name;
    std::function<QByteArray()> encode;
    const char* hex;
};

// The encoding of a fresh M after `fill` has set its fields.
template <class M> std::function<QByteArray()> built(std::function<void(M&)> fill)
{
    return [fill] {
        M message;
        fill(message);
        return proto::toBuffer(message);
    };
}

} // namespace korvane::test
