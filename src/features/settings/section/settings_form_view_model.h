#pragma once

#include "features/settings/section/form_fields_model.h"
#include "features/settings/section/form_groups_model.h"

#include "korvane_app_export.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace korvane {

class FieldSpec;
class SettingsForm;

// The view model of one rendered configuration form (SettingsFormView): the form's visible fields
// as cards of rows (FormGroupsModel, FormFieldsModel), rebuilt by keyed diffs after every change
// of the form, and every edit a control makes, turned into the form's canonical values here
// rather than in QML:
// - numbers typed into inputs: a strict decimal integer, a real number with "," read as ".",
//   both clamped into the field's range; a text that is not a number is ignored;
// - what an input shows after a change: its own text while that still means the form's value
//   ("12,5" for 12.5), else the value's text ("10" after "5" under a minimum of 10);
// - switches, choices and pin lists, which take nothing while the form is saving (text and
//   number inputs stay open during a save);
// - the pins of a pin list, edited one entry at a time.
// Used by the section editor, the channel editor and the owner editor alike. Does not own the
// form. Lives on the UI thread.
class KORVANE_APP_EXPORT SettingsFormViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(korvane::SettingsForm* form READ form WRITE setForm NOTIFY formChanged)
    // The card title of fields without a group; none when empty.
    Q_PROPERTY(QString defaultGroupTitle READ defaultGroupTitle WRITE setDefaultGroupTitle NOTIFY
            defaultGroupTitleChanged)
    Q_PROPERTY(korvane::FormGroupsModel* groups READ groups CONSTANT)

public:
    explicit SettingsFormViewModel(QObject* parent = nullptr);
    ~SettingsFormViewModel() override;

    SettingsForm* form() const { return m_form; }
    void setForm(SettingsForm* form);
    QString defaultGroupTitle() const { return m_defaultGroupTitle; }
    void setDefaultGroupTitle(const QString& title);
    FormGroupsModel* groups() { return &m_groups; }

    // The text of `key`'s current value as an input shows it: the text itself, an integer in
    // decimal, a real number as NumberEntry::realText gives it; empty without a value.
    QString valueText(const QString& key) const;

    // A text or number input of `key` changed to `text`: a text field takes it as typed (the form
    // cuts it to its byte limit); a number field takes the number it reads as, clamped, and
    // ignores a text that is not one.
    Q_INVOKABLE void enter(const QString& key, const QString& text);
    // What the input of `key` that shows `shown` is to show now (see NumberEntry::keepsText).
    Q_INVOKABLE QString inputText(const QString& key, const QString& shown) const;
    // A switch or choice of `key` took `value`; refused (false) while the form is saving.
    Q_INVOKABLE bool setValue(const QString& key, const QVariant& value);
    // The question to ask before the choice `key` takes `value`; empty when there is none.
    Q_INVOKABLE QString confirmation(const QString& key, const QVariant& value) const;

    // Edits of pin `row` of the pin list `key`, each building a new list from the current one
    // with that one change; all ignored while the form is saving. A GPIO text that is not a
    // decimal integer is ignored; a type of none counts as 0.
    Q_INVOKABLE void setPinGpio(const QString& key, int row, const QString& text);
    Q_INVOKABLE void setPinName(const QString& key, int row, const QString& text);
    Q_INVOKABLE void setPinType(const QString& key, int row, const QVariant& type);
    Q_INVOKABLE void removePin(const QString& key, int row);
    // Appends a pin (GPIO 0, no name, type 0) while the list is below its limit.
    Q_INVOKABLE void addPin(const QString& key);
    // What the input of `part` ("gpio" or "name") of pin `row` that shows `shown` is to show now.
    Q_INVOKABLE QString pinText(
        const QString& key, int row, const QString& part, const QString& shown) const;

Q_SIGNALS:
    void formChanged();
    void defaultGroupTitleChanged();
    // After the rows were brought up to date with a change of the form: inputs compare their
    // text with the form's now (inputText, pinText). A typed text the form ignored causes none,
    // so the input keeps it until the form changes.
    void revised();

private:
    void refresh();
    FormFieldsModel::Row rowOf(const FieldSpec& field, const QVariantMap& values) const;
    const FieldSpec* fieldOf(const QString& key) const;
    bool closedForSaving() const;
    // The pins of `key` as maps, or none when `key` is not a pin list.
    std::optional<QVariantList> pinsOf(const QString& key) const;
    void setPins(const QString& key, const QVariantList& pins);

    QPointer<SettingsForm> m_form;
    QString m_defaultGroupTitle;
    FormGroupsModel m_groups;
    // By card key; made as cards appear, dropped after their card has gone.
    QHash<QString, FormFieldsModel*> m_fieldModels;
    QMetaObject::Connection m_formConnection;
};

} // namespace korvane
