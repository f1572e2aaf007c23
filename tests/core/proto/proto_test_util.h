#pragma once

#include "core/proto/message_fields.h"

#include <google/protobuf/message.h>

#include <QString>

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

} // namespace korvane::test
