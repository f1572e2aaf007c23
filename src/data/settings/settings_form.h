#pragma once

#include "data/settings/field_spec.h"
#include "korvane_app_export.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace korvane {

// The editable form of one configuration section: its fields, the values as last loaded or saved
// (initial) and as edited now (values), the section's adjust and check hooks, the saving flag and
// the last save error. Every edit goes through set(), which stores the field's canonical value
// (FieldSpec::normalize) and then lets adjust keep the other values consistent. Values may hold
// keys that belong to no field (hidden bookkeeping of a section); they are carried along and
// never validated, compared or shown.
//
// A change notifier for the screens: every property below is re-read after changed(). Lives on
// the UI thread. The maps handed out are copies; only set(), submit() and reload() change the
// form. An acknowledged save makes the values that were sent the new initial values, so an edit
// made while the save ran stays dirty and is saved by the next submit.
class KORVANE_APP_EXPORT SettingsForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap values READ values NOTIFY changed)
    // Field key to validation error, for every field whose current value has one.
    Q_PROPERTY(QVariantMap errors READ errors NOTIFY changed)
    // The check hook's error; empty without one.
    Q_PROPERTY(QString formError READ formErrorText NOTIFY changed)
    Q_PROPERTY(bool valid READ isValid NOTIFY changed)
    Q_PROPERTY(bool dirty READ isDirty NOTIFY changed)
    Q_PROPERTY(bool saving READ isSaving NOTIFY changed)
    // The last save's error; empty without one.
    Q_PROPERTY(QString saveError READ saveErrorText NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    // The visible fields in cards: a list of {"title", "fields"}, each field as FieldSpec::describe
    // gives it for the current values.
    Q_PROPERTY(QVariantList groups READ groupList NOTIFY changed)

public:
    // Edits the values in place after every set(); what it writes is not normalised again.
    using Adjust = std::function<void(QVariantMap& values)>;
    // The form-level error for the values, or none.
    using Check = std::function<std::optional<QString>(const QVariantMap& values)>;
    // Writes (the values, the initial values); true when the radio acknowledged, false when it did
    // not; raises with a user text when it failed.
    using Save = std::function<QCoro::Task<bool>(QVariantMap values, QVariantMap initial)>;

    // A run of consecutive visible fields with the same group title.
    struct Group {
        std::optional<QString> title;
        FieldList fields;
    };

    static QString notAcknowledgedText();

    // Starts clean with `initial` as both the initial and the current values; adjust does not run.
    SettingsForm(FieldList fields, QVariantMap initial, Adjust adjust = {}, Check check = {},
        QObject* parent = nullptr);
    ~SettingsForm() override;

    const FieldList& fields() const { return m_fields; }
    // The first field with `key`; null when there is none.
    const FieldSpec* field(const QString& key) const;
    QVariantMap initial() const { return m_initial; }
    QVariantMap values() const { return m_values; }
    // The current value of `key`; an invalid QVariant when there is none.
    Q_INVOKABLE QVariant value(const QString& key) const { return m_values.value(key); }

    // Stores the canonical form of `value` under `key`, runs adjust, clears the save error and
    // notifies. Refused (false; nothing changes and nobody is notified) when no field has the key
    // or when the field cannot take the value (a text for a number, NaN).
    Q_INVOKABLE bool set(const QString& key, const QVariant& value);

    // The validation error of the first field with `key` for its current value, visible or not.
    std::optional<QString> error(const QString& key) const;
    QVariantMap errors() const;
    std::optional<QString> formError() const;
    QString formErrorText() const { return formError().value_or(QString()); }
    // No form error, and no error on a field that is visible now.
    bool isValid() const;
    // Some field's value differs from its initial value.
    bool isDirty() const;
    bool isSaving() const { return m_saving; }
    const std::optional<QString>& saveError() const { return m_saveError; }
    QString saveErrorText() const { return m_saveError.value_or(QString()); }
    bool canSave() const { return isDirty() && isValid() && !m_saving; }

    QList<Group> groups() const;
    QVariantList groupList() const;
    // The options of the choice field `key` for the current values (see ChoiceFieldSpec::choices)
    // as {"label", "value"} maps; empty for other keys.
    Q_INVOKABLE QVariantList choices(const QString& key) const;
    // The question to ask before the choice field `key` takes `value`; empty when none.
    Q_INVOKABLE QString confirmation(const QString& key, const QVariant& value) const;

    // Saves through `save` when the form can be saved (else false at once, with nothing else
    // done, also while another save runs). True makes the values that were sent the initial ones;
    // false leaves "Нода не подтвердила сохранение", a failure its text; in both cases the edits
    // stay. Completes with the save's result.
    QCoro::Task<bool> submit(Save save);
    // The save that the screens' submit() runs.
    void setSaveAction(Save save) { m_saveAction = std::move(save); }
    // submit() with the save action; the result arrives as submitted(). Without a save action it
    // does nothing but report false.
    Q_INVOKABLE void submit();

    // Takes newer values read back from the radio: they become the initial values, and every field
    // the user has not edited takes its fresh value. No normalising, no adjust; keys that belong
    // to no field keep their current values.
    Q_INVOKABLE void reload(const QVariantMap& fresh);

Q_SIGNALS:
    void changed();
    // The outcome of submit() without arguments.
    void submitted(bool saved);

private:
    FieldList m_fields;
    Adjust m_adjust;
    Check m_check;
    QVariantMap m_initial;
    QVariantMap m_values;
    bool m_saving = false;
    std::optional<QString> m_saveError;
    Save m_saveAction;
};

} // namespace korvane
