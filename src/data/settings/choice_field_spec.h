#pragma once

#include "data/settings/choice_option.h"
#include "data/settings/field_spec.h"

#include <QList>

namespace korvane {

// One of a list of labelled integer options. Its value is a qint64 (an enum's wire number, a
// count of seconds); any integer is kept, also one the options do not list, so a value the radio
// holds is never lost. A double from a screen becomes the nearest integer.
class KORVANE_APP_EXPORT ChoiceFieldSpec final : public FieldSpec {
public:
    // A text for one value, or none.
    using ValueText = std::function<std::optional<QString>(qint64 value)>;
    // Options worked out from the whole values map, or none for the static list.
    using OptionsFor = std::function<std::optional<QList<ChoiceOption>>(const QVariantMap& values)>;

    struct Options {
        // A note shown after the help text for the current value.
        ValueText noteOf {};
        // A question the screen asks before a newly picked value is taken.
        ValueText confirmOf {};
        QList<ChoiceOption> options {};
        OptionsFor optionsFor {};
        // The label of a current value that the options lack; its decimal text without it.
        ValueText labelOf {};
    };

    ChoiceFieldSpec(FieldBase base, Options options);

    Kind kind() const override { return Kind::choice; }
    const Options& options() const { return m_options; }

    // The options to offer for `values`: the computed ones when there are, else the static ones,
    // with the current value appended (labelled by labelOf, else by its digits) when none of them
    // has it.
    QList<ChoiceOption> choices(const QVariantMap& values) const;
    // The note or the confirmation question for `value`; none without one.
    std::optional<QString> noteOf(qint64 value) const;
    std::optional<QString> confirmOf(qint64 value) const;

    std::optional<QVariant> normalize(const QVariant& value) const override;

protected:
    void describeKind(QVariantMap& out, const QVariantMap& values) const override;

private:
    std::optional<qint64> current(const QVariantMap& values) const;

    Options m_options;
};

} // namespace korvane
