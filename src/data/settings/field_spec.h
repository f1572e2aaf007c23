#pragma once

#include "korvane_app_export.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace korvane {

// A condition over a form's whole values map. A predicate that cannot tell (it gives none)
// counts as true; a predicate returning plain bool converts to this type.
using FieldPredicate = std::function<std::optional<bool>(const QVariantMap& values)>;

// What every field kind shares, in the order a section lists it.
struct FieldBase {
    // The key of the field's value in the values map; by convention the name of the message field
    // it edits ("hopLimit").
    QString key;
    QString label;
    std::optional<QString> help {};
    // Consecutive fields with the same group title are shown together in one card.
    std::optional<QString> group {};
    // Shown (and validated) only while this holds; always when absent.
    FieldPredicate visibleIf {};
    // Dimmed and closed to input while this does not hold; always enabled when absent.
    FieldPredicate enabledIf {};
};

// One editable value of a configuration form: its description and the rules that keep its value
// canonical. Values live in a QVariantMap under the field's key, in one canonical form per kind:
// bool for switches, qint64 for integers and choices, double for real numbers, QString for texts
// and RemotePins for pin lists. Input from the screens (where every number is a double) is turned
// into that form by normalize(); a value that cannot be read as the kind is refused there.
//
// Immutable after construction and shared between forms (held by shared_ptr). UI thread or any
// thread: no state changes.
class KORVANE_APP_EXPORT FieldSpec {
public:
    enum class Kind { boolean, integer, real, choice, text, pinList };

    explicit FieldSpec(FieldBase base);
    virtual ~FieldSpec();
    FieldSpec(const FieldSpec&) = delete;
    FieldSpec& operator=(const FieldSpec&) = delete;

    virtual Kind kind() const = 0;
    // The kind's name as the screens read it: "bool", "int", "double", "choice", "text", "pinList".
    static QString kindName(Kind kind);

    const QString& key() const { return m_base.key; }
    const QString& label() const { return m_base.label; }
    const std::optional<QString>& help() const { return m_base.help; }
    const std::optional<QString>& group() const { return m_base.group; }
    const FieldPredicate& visibleIf() const { return m_base.visibleIf; }
    const FieldPredicate& enabledIf() const { return m_base.enabledIf; }

    // The validation error of `value`, or none. Only text fields have rules of their own.
    virtual std::optional<QString> validate(const QVariant& value) const;
    // The canonical value to store for `value`, or none when it cannot be read as this kind.
    virtual std::optional<QVariant> normalize(const QVariant& value) const = 0;

    // True without a visibility predicate and whenever the predicate does not give false.
    bool visible(const QVariantMap& values) const;
    // True without an enabling predicate and whenever the predicate does not give false.
    bool enabled(const QVariantMap& values) const;

    // What a screen needs to draw the field for the current values, as a map for QML: "key",
    // "kind", "label", "help", "group", "enabled", "value", and the kind's own entries.
    QVariantMap describe(const QVariantMap& values) const;

protected:
    // The kind's own entries of describe().
    virtual void describeKind(QVariantMap& out, const QVariantMap& values) const;

private:
    FieldBase m_base;
};

using FieldList = QList<std::shared_ptr<const FieldSpec>>;

} // namespace korvane
