#pragma once

#include "ui/kit/keyed_list_model.h"

#include "korvane_app_export.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace korvane {

class FormFieldsModel;

// The cards of a configuration form: one row per run of consecutive visible fields with the same
// group, in order, each with its title and the model of its fields. A run's key is its title and
// how many runs with that title come before it, so a card that stays keeps its delegate while
// fields appear and disappear around it. The rows are built by SettingsFormViewModel, which owns
// the field models. Lives on the UI thread.
class KORVANE_APP_EXPORT FormGroupsModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The form view model makes the card list")

public:
    struct Row {
        QString key;
        // The card's title: the group, or the view's default title; empty for none.
        QString title;
        // The group as the fields name it (empty without one): where its extras belong.
        QString group;
        QPointer<FormFieldsModel> fields;

        friend bool operator==(const Row& a, const Row& b)
        {
            return a.key == b.key && a.title == b.title && a.group == b.group
                && a.fields == b.fields;
        }
    };

    enum Role { GroupKeyRole = Qt::UserRole + 1, TitleRole, GroupRole, FieldsRole };
    Q_ENUM(Role)

    explicit FormGroupsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Row>& rows() const { return m_rows; }
    void setRows(const QList<Row>& rows);

private:
    QList<Row> m_rows;
};

} // namespace korvane
