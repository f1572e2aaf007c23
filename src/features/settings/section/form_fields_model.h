#pragma once

#include "ui/kit/keyed_list_model.h"

#include "korvane_app_export.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace korvane {

// The fields of one card of a configuration form, in order, as the form view draws them: one row
// per visible field, keyed by the field key. A keystroke changes one row's entries (dataChanged)
// instead of rebuilding the list, so the input being typed into keeps its focus, caret and text.
// The rows are built by SettingsFormViewModel. Lives on the UI thread.
class KORVANE_APP_EXPORT FormFieldsModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The form view model makes the field lists")

public:
    // One field for the current values. Entries (roles of the same names, but "fieldEnabled"
    // for "enabled"): "kind" ("bool", "int", "double", "choice", "text", "pinList"), "label",
    // "help" (empty without one), "helpText" (a choice's help and the note of its value, an
    // empty line apart), "enabled",
    // "value", "valueText" (the text an input shows for the value), "error" (a text field's
    // validation error, empty without one), "unit", "obscure", "options" and "choiceIndex" (a
    // choice's options as {"label", "value"} and the place of the current value among them),
    // "pinTypes", "pins", "pinCount" and "canAddPin" (a pin list).
    struct Row {
        QString key;
        QVariantMap entries;

        friend bool operator==(const Row&, const Row&) = default;
    };

    enum Role {
        FieldKeyRole = Qt::UserRole + 1,
        KindRole,
        LabelRole,
        HelpRole,
        HelpTextRole,
        EnabledRole,
        ValueRole,
        ValueTextRole,
        ErrorRole,
        UnitRole,
        ObscureRole,
        OptionsRole,
        ChoiceIndexRole,
        PinTypesRole,
        PinsRole,
        PinCountRole,
        CanAddPinRole,
    };
    Q_ENUM(Role)

    explicit FormFieldsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Row>& rows() const { return m_rows; }
    // The keys of the rows, in order.
    QStringList keys() const;
    void setRows(const QList<Row>& rows);

private:
    QList<Row> m_rows;
};

} // namespace korvane
