/*
 * Copies set fields between two protobuf messages, matching them by name and moving the values
 * through reflection. Both public functions resolve a source and a target descriptor, compare
 * their types and pass the pair to copyPair, which hands a single value or each list element to
 * copyValue. The type check has to come before any copying, because reflection setters treat a
 * mismatched type as a fatal usage error and do not report it to the caller.
 */
#include "core/proto/section_copy.h"

#include "core/proto/field_access_error.h"
#include "core/proto/message_fields.h"

#include <vector>

using namespace Qt::StringLiterals;

namespace korvane::proto {

namespace {

    using google::protobuf::FieldDescriptor;
    using google::protobuf::Message;
    using google::protobuf::Reflection;

    // The two descriptors may belong to different message types, so from goes only with the
    // source's reflection and to only with the target's.
    struct FieldPair {
        const FieldDescriptor* from;
        const FieldDescriptor* to;
    };

    bool isSet(const Message& message, const FieldDescriptor* field)
    {
        // HasField is valid for singular fields only, so a list counts as set when it has
        // elements. For a singular field without presence, HasField is true only for a non-default
        // value, so a plain 0 there is not copied.
        const Reflection* r = message.GetReflection();
        return field->is_repeated() ? r->FieldSize(message, field) > 0
                                    : r->HasField(message, field);
    }

    // Same wire type, same cardinality and, for messages and enums, the same declared type.
    bool sameType(const FieldDescriptor* a, const FieldDescriptor* b)
    {
        // For scalars message_type() and enum_type() are null on both sides, so the first two
        // tests decide. Messages and enums are compared by descriptor pointer: equal names in
        // different descriptor pools do not match.
        return a->type() == b->type() && a->is_repeated() == b->is_repeated()
            && a->message_type() == b->message_type() && a->enum_type() == b->enum_type();
    }

    void requireSameType(const Message& source, const Message& target, const FieldPair& pair)
    {
        if (sameType(pair.from, pair.to))
            return;
        // The multi-argument arg() fills all three places in one pass, so a name containing a
        // percent sign cannot disturb the later ones.
        throw FieldAccessError(u"поле %1 в %2 и в %3 разных типов"_s.arg(
            QString::fromStdString(pair.from->json_name()),
            QString::fromStdString(source.GetTypeName()),
            QString::fromStdString(target.GetTypeName())));
    }

    // Element `index` of the repeated field, or the singular value when `index` is negative.
    void copyValue(const Message& source, const FieldDescriptor* from, Message& target,
        const FieldDescriptor* to, int index)
    {
        const Reflection* s = source.GetReflection();
        const Reflection* t = target.GetReflection();
        const bool one = index < 0;
        // Branches on the C++ type, so encodings such as sint32 and sfixed32 share the int32 case.
        // The branch also picks the target's setter, which is valid only because requireSameType
        // has already accepted the pair.
        switch (from->cpp_type()) {
        case FieldDescriptor::CPPTYPE_BOOL: {
            const bool v = one ? s->GetBool(source, from) : s->GetRepeatedBool(source, from, index);
            one ? t->SetBool(&target, to, v) : t->AddBool(&target, to, v);
            break;
        }
        case FieldDescriptor::CPPTYPE_INT32: {
            const int32_t v
                = one ? s->GetInt32(source, from) : s->GetRepeatedInt32(source, from, index);
            one ? t->SetInt32(&target, to, v) : t->AddInt32(&target, to, v);
            break;
        }
        case FieldDescriptor::CPPTYPE_INT64: {
            const int64_t v
                = one ? s->GetInt64(source, from) : s->GetRepeatedInt64(source, from, index);
            one ? t->SetInt64(&target, to, v) : t->AddInt64(&target, to, v);
            break;
        }
        case FieldDescriptor::CPPTYPE_UINT32: {
            const uint32_t v
                = one ? s->GetUInt32(source, from) : s->GetRepeatedUInt32(source, from, index);
            one ? t->SetUInt32(&target, to, v) : t->AddUInt32(&target, to, v);
            break;
        }
        case FieldDescriptor::CPPTYPE_UINT64: {
            const uint64_t v
                = one ? s->GetUInt64(source, from) : s->GetRepeatedUInt64(source, from, index);
            one ? t->SetUInt64(&target, to, v) : t->AddUInt64(&target, to, v);
            break;
        }
        case FieldDescriptor::CPPTYPE_FLOAT: {
            const float v
                = one ? s->GetFloat(source, from) : s->GetRepeatedFloat(source, from, index);
            one ? t->SetFloat(&target, to, v) : t->AddFloat(&target, to, v);
            break;
        }
        case FieldDescriptor::CPPTYPE_DOUBLE: {
            const double v
                = one ? s->GetDouble(source, from) : s->GetRepeatedDouble(source, from, index);
            one ? t->SetDouble(&target, to, v) : t->AddDouble(&target, to, v);
            break;
        }
        // Covers bytes fields as well as strings; v is a local copy, so moving it leaves the
        // source intact.
        case FieldDescriptor::CPPTYPE_STRING: {
            std::string v
                = one ? s->GetString(source, from) : s->GetRepeatedString(source, from, index);
            one ? t->SetString(&target, to, std::move(v)) : t->AddString(&target, to, std::move(v));
            break;
        }
        case FieldDescriptor::CPPTYPE_ENUM: {
            // The plain number is read instead of a value descriptor, so an unlisted number held
            // by an open enum passes through unchanged.
            const int v = one ? s->GetEnumValue(source, from)
                              : s->GetRepeatedEnumValue(source, from, index);
            one ? t->SetEnumValue(&target, to, v) : t->AddEnumValue(&target, to, v);
            break;
        }
        // MutableMessage creates the submessage when it is absent, so even an empty section
        // becomes present in the target. CopyFrom then replaces the old content instead of merging
        // into it, and needs both sides to have the same message type.
        case FieldDescriptor::CPPTYPE_MESSAGE: {
            const Message& v
                = one ? s->GetMessage(source, from) : s->GetRepeatedMessage(source, from, index);
            (one ? t->MutableMessage(&target, to) : t->AddMessage(&target, to))->CopyFrom(v);
            break;
        }
        }
    }

    void copyPair(const Message& source, Message& target, const FieldPair& pair)
    {
        if (!pair.from->is_repeated()) {
            copyValue(source, pair.from, target, pair.to, -1);
            return;
        }
        // copyValue appends list elements, so the old ones must go first: source [1, 2] over
        // target [9] gives [1, 2], not [9, 1, 2].
        target.GetReflection()->ClearField(&target, pair.to);
        const int count = source.GetReflection()->FieldSize(source, pair.from);
        for (int i = 0; i < count; ++i)
            copyValue(source, pair.from, target, pair.to, i);
    }

} // namespace

QStringList copyFieldsByName(
    const google::protobuf::Message& source, google::protobuf::Message& target)
{
    // Every pair is checked before the first copy, so a refusal changes nothing.
    std::vector<FieldPair> pairs;
    QStringList names;
    for (const FieldInfo& info : fieldsOf(source.GetDescriptor())) {
        // Unset fields drop out before the type check, so a type conflict on a field that carries
        // nothing raises no error.
        if (!isSet(source, info.descriptor))
            continue;
        const auto* to = findField(target.GetDescriptor(), info.name);
        if (to == nullptr)
            continue;
        const FieldPair pair { info.descriptor, to };
        requireSameType(source, target, pair);
        pairs.push_back(pair);
        names.append(info.name);
    }
    // A message copied onto itself already holds the result. Going on would clear each list in
    // copyPair before its elements were read.
    if (&source == &target)
        return names;
    for (const FieldPair& pair : pairs)
        copyPair(source, target, pair);
    return names;
}

bool copyFieldByName(
    const google::protobuf::Message& source, google::protobuf::Message& target, QStringView name)
{
    const auto* from = findField(source.GetDescriptor(), name);
    if (from == nullptr) {
        throw FieldAccessError(u"в сообщении %1 нет поля %2"_s.arg(
            QString::fromStdString(source.GetTypeName()), name.toString()));
    }
    const auto* to = findField(target.GetDescriptor(), name);
    // This test precedes the type check, so an unset field returns false even when the two types
    // differ.
    if (to == nullptr || !isSet(source, from))
        return false;
    const FieldPair pair { from, to };
    requireSameType(source, target, pair);
    if (&source != &target)
        copyPair(source, target, pair);
    return true;
}

} // namespace korvane::proto
