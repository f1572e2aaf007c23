/*
 * Turns a field's stored integer into what a screen needs to offer a choice: the option list and
 * an optional note, with the confirmation question served separately. Everything is looked up by
 * value in the values map handed in, so the object holds only its fixed options. Reading the
 * current value and normalizing an edited one go through the same integer conversion and limits,
 * so both accept the same inputs.
 */
#include "data/settings/choice_field_spec.h"

#include "data/settings/field_values.h"

#include <QVariantList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // Calling an empty std::function throws, so a rule left out of Options has to be answered with
    // none here.
    std::optional<QString> textOf(const ChoiceFieldSpec::ValueText& rule, qint64 value)
    {
        return rule ? rule(value) : std::nullopt;
    }

} // namespace

ChoiceFieldSpec::ChoiceFieldSpec(FieldBase base, Options options)
    : FieldSpec(std::move(base))
    , m_options(std::move(options))
{
}

std::optional<qint64> ChoiceFieldSpec::current(const QVariantMap& values) const
{
    const auto found = values.constFind(key());
    if (found == values.cend())
        return std::nullopt;
    return field_values::integer(
        *found, -field_values::exactIntegerLimit, field_values::exactIntegerLimit);
}

QList<ChoiceOption> ChoiceFieldSpec::choices(const QVariantMap& values) const
{
    std::optional<QList<ChoiceOption>> computed;
    if (m_options.optionsFor)
        computed = m_options.optionsFor(values);
    // Only nullopt falls back to the static options; a computed list that is empty still replaces
    // them.
    QList<ChoiceOption> list = computed.value_or(m_options.options);

    const std::optional<qint64> value = current(values);
    if (!value)
        return list;
    const bool listed = std::any_of(list.cbegin(), list.cend(),
        [&](const ChoiceOption& option) { return option.value == *value; });
    // Without this row a picker could not show what the radio holds. With options 0 and 1, a
    // stored 7 and no labelOf, the list gains {"7", 7} at its end; m_options stays unchanged
    // because list is a local copy.
    if (!listed)
        list.append(
            { textOf(m_options.labelOf, *value).value_or(QString::number(*value)), *value });
    return list;
}

std::optional<QString> ChoiceFieldSpec::noteOf(qint64 value) const
{
    return textOf(m_options.noteOf, value);
}

std::optional<QString> ChoiceFieldSpec::confirmOf(qint64 value) const
{
    return textOf(m_options.confirmOf, value);
}

std::optional<QVariant> ChoiceFieldSpec::normalize(const QVariant& value) const
{
    const std::optional<qint64> number = field_values::integer(
        value, -field_values::exactIntegerLimit, field_values::exactIntegerLimit);
    if (!number)
        return std::nullopt;
    return QVariant(*number);
}

void ChoiceFieldSpec::describeKind(QVariantMap& out, const QVariantMap& values) const
{
    QVariantList options;
    for (const ChoiceOption& option : choices(values))
        options.append(option.toVariant());
    out.insert(u"options"_s, options);
    const std::optional<qint64> value = current(values);
    const std::optional<QString> note = value ? noteOf(*value) : std::nullopt;
    // The key is inserted even without a note, as an invalid QVariant, so a reader of the map
    // finds it either way.
    out.insert(u"note"_s, note ? QVariant(*note) : QVariant());
}

} // namespace korvane
