#pragma once

#include "data/settings/field_spec.h"

namespace korvane {

// A line of text whose UTF-8 form is at most maxBytes long (what the radio's message field
// holds). Its value is a QString; a longer text is cut after the last whole code point that fits.
// `obscure` hides the typed text (passwords, keys); the optional validator gives an error text.
class KORVANE_APP_EXPORT TextFieldSpec final : public FieldSpec {
public:
    using Validator = std::function<std::optional<QString>(const QString& text)>;

    TextFieldSpec(FieldBase base, int maxBytes, bool obscure = false, Validator validator = {});

    Kind kind() const override { return Kind::text; }
    int maxBytes() const { return m_maxBytes; }
    bool obscure() const { return m_obscure; }
    const Validator& validator() const { return m_validator; }

    std::optional<QString> validate(const QVariant& value) const override;
    std::optional<QVariant> normalize(const QVariant& value) const override;

protected:
    void describeKind(QVariantMap& out, const QVariantMap& values) const override;

private:
    int m_maxBytes;
    bool m_obscure;
    Validator m_validator;
};

} // namespace korvane
