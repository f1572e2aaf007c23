/*
 * Holds the behaviour that form fields share whatever their kind: the visibility and enabling
 * tests, a default validation that accepts everything, and the map a screen draws from. describe()
 * fills the common entries and then passes the map to the virtual describeKind(), where a derived
 * kind adds its own.
 */
#include "data/settings/field_spec.h"

using namespace Qt::StringLiterals;

namespace korvane {

FieldSpec::FieldSpec(FieldBase base)
    : m_base(std::move(base))
{
}

FieldSpec::~FieldSpec() = default;

QString FieldSpec::kindName(Kind kind)
{
    switch (kind) {
    case Kind::boolean:
        return u"bool"_s;
    case Kind::integer:
        return u"int"_s;
    case Kind::real:
        return u"double"_s;
    case Kind::choice:
        return u"choice"_s;
    case Kind::text:
        return u"text"_s;
    case Kind::pinList:
        return u"pinList"_s;
    }
    return {};
}

std::optional<QString> FieldSpec::validate(const QVariant&) const { return std::nullopt; }

bool FieldSpec::visible(const QVariantMap& values) const
{
    // An absent predicate must be caught first, because calling an empty std::function throws.
    return !m_base.visibleIf || m_base.visibleIf(values).value_or(true);
}

bool FieldSpec::enabled(const QVariantMap& values) const
{
    return !m_base.enabledIf || m_base.enabledIf(values).value_or(true);
}

QVariantMap FieldSpec::describe(const QVariantMap& values) const
{
    QVariantMap out {
        { u"key"_s, key() },
        { u"kind"_s, kindName(kind()) },
        { u"label"_s, label() },
        { u"help"_s, help() ? QVariant(*help()) : QVariant() },
        { u"group"_s, group() ? QVariant(*group()) : QVariant() },
        { u"enabled"_s, enabled(values) },
        { u"value"_s, values.value(key()) },
    };
    // Runs last, so a kind's entry would replace a common one under the same key.
    describeKind(out, values);
    return out;
}

void FieldSpec::describeKind(QVariantMap&, const QVariantMap&) const { }

} // namespace korvane
