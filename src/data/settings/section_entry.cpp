/*
 * Gives a section entry its cache key and envelope descriptor, and picks the section's variant out
 * of an envelope after checking the envelope's type.
 */
#include "data/settings/section_entry.h"

#include "core/proto/field_access_error.h"

using namespace Qt::StringLiterals;

namespace korvane {

QString SectionEntry::cacheKey() const
{
    // The module section rangeTest gives "module.rangeTest".
    return (envelope == Envelope::config ? u"config."_s : u"module."_s) + key;
}

const google::protobuf::Descriptor* SectionEntry::envelopeType() const
{
    return envelope == Envelope::config ? meshtastic::Config::descriptor()
                                        : meshtastic::ModuleConfig::descriptor();
}

namespace section_detail {

    const google::protobuf::Message& variantOf(const google::protobuf::Message& envelope,
        const google::protobuf::Descriptor* envelopeType, const QString& key)
    {
        // Descriptors are compared by address: a type with the same name from another descriptor
        // pool is refused too.
        if (envelope.GetDescriptor() != envelopeType) {
            throw FieldAccessError(u"раздел %1 читается из сообщения %2, а не из %3"_s.arg(key,
                QString::fromStdString(envelopeType->full_name()),
                QString::fromStdString(envelope.GetTypeName())));
        }
        return proto::messageField(envelope, key);
    }

} // namespace section_detail

} // namespace korvane
