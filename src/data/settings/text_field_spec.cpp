/*
 * Checks, shortens and describes one line of text: validate() asks the optional validator,
 * normalize() cuts to the byte limit, and describeKind() passes the limit and the hiding flag on.
 */
#include "data/settings/text_field_spec.h"

#include "core/common/utf8_text.h"

using namespace Qt::StringLiterals;

namespace korvane {

TextFieldSpec::TextFieldSpec(FieldBase base, int maxBytes, bool obscure, Validator validator)
    : FieldSpec(std::move(base))
    , m_maxBytes(maxBytes)
    , m_obscure(obscure)
    , m_validator(std::move(validator))
{
}

std::optional<QString> TextFieldSpec::validate(const QVariant& value) const
{
    // Calling an empty std::function would throw, so without a validator every text passes.
    if (!m_validator)
        return std::nullopt;
    return m_validator(value.toString());
}

std::optional<QVariant> TextFieldSpec::normalize(const QVariant& value) const
{
    // Other types are refused, not converted: the number 12 does not become "12".
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    // The limit counts UTF-8 bytes: with 4, "Роль" (8 bytes) becomes "Ро".
    return QVariant(utf8::truncated(value.toString(), m_maxBytes));
}

void TextFieldSpec::describeKind(QVariantMap& out, const QVariantMap&) const
{
    out.insert(u"maxBytes"_s, m_maxBytes);
    out.insert(u"obscure"_s, m_obscure);
}

} // namespace korvane
