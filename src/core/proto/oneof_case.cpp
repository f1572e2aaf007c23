/*
 * Finds which member of a protobuf oneof is set and gives it a position that does not depend on
 * declaration order. The position is the member's rank by tag, counted from 0, and the member
 * count stands for "none set". oneofCase, oneofCasePosition and oneofCaseNames all rank through
 * rankByTag, so a position can index the name list directly.
 */
#include "core/proto/oneof_case.h"

#include "core/proto/field_access_error.h"

using namespace Qt::StringLiterals;

namespace korvane::proto {

namespace {

    const QString kNotSet = u"notSet"_s;

    // The lower-camel form of a schema name, as protoc derives json names.
    QString camelName(const std::string& name)
    {
        QString result;
        result.reserve(static_cast<qsizetype>(name.size()));
        bool upperNext = false;
        for (const char c : name) {
            if (c == '_') {
                upperNext = true;
            } else {
                result.append(upperNext ? QChar::fromLatin1(c).toUpper() : QChar::fromLatin1(c));
                upperNext = false;
            }
        }
        return result;
    }

    // Counts the members with a smaller tag: among tags 3, 8 and 5, tag 8 has rank 2. Tags are
    // unique within a message, so no two members share a rank.
    int rankByTag(const google::protobuf::OneofDescriptor* oneof, int tag)
    {
        int rank = 0;
        for (int i = 0; i < oneof->field_count(); ++i) {
            if (oneof->field(i)->number() < tag)
                ++rank;
        }
        return rank;
    }

} // namespace

const google::protobuf::OneofDescriptor* findOneof(
    const google::protobuf::Descriptor* type, QStringView name)
{
    for (int i = 0; i < type->oneof_decl_count(); ++i) {
        const auto* oneof = type->oneof_decl(i);
        // Both spellings are accepted, "payloadVariant" as well as "payload_variant".
        if (name == camelName(oneof->name()) || name == QLatin1StringView(oneof->name()))
            return oneof;
    }
    return nullptr;
}

int oneofCasePosition(
    const google::protobuf::Message& message, const google::protobuf::OneofDescriptor* oneof)
{
    const auto* field = message.GetReflection()->GetOneofFieldDescriptor(message, oneof);
    if (field == nullptr)
        return oneof->field_count();
    return rankByTag(oneof, field->number());
}

OneofCase oneofCase(
    const google::protobuf::Message& message, const google::protobuf::OneofDescriptor* oneof)
{
    const auto* field = message.GetReflection()->GetOneofFieldDescriptor(message, oneof);
    // Tag 0 is free to mean "no member", since protobuf field numbers start at 1.
    if (field == nullptr)
        return { kNotSet, oneof->field_count(), 0 };
    return { QString::fromStdString(field->json_name()), rankByTag(oneof, field->number()),
        field->number() };
}

OneofCase oneofCase(const google::protobuf::Message& message, QStringView oneofName)
{
    const auto* oneof = findOneof(message.GetDescriptor(), oneofName);
    if (oneof == nullptr) {
        throw FieldAccessError(u"в сообщении %1 нет группы %2"_s.arg(
            QString::fromStdString(message.GetTypeName()), oneofName.toString()));
    }
    return oneofCase(message, oneof);
}

QStringList oneofCaseNames(const google::protobuf::OneofDescriptor* oneof)
{
    // The extra slot at the end is for the unset case; the ranks fill the others once each,
    // whatever the declaration order.
    QStringList names(oneof->field_count() + 1);
    for (int i = 0; i < oneof->field_count(); ++i) {
        const auto* field = oneof->field(i);
        names[rankByTag(oneof, field->number())] = QString::fromStdString(field->json_name());
    }
    names.back() = kNotSet;
    return names;
}

} // namespace korvane::proto
