#pragma once

#include "ui/kit/keyed_list_model.h"

#include "korvane_app_export.h"

#include <QList>
#include <QVariantMap>

namespace korvane {

// The rows of the node list, keyed by node number: each row's facts as the row view reads them
// (NodeTileFacts::toVariant). Brought up to date by keyed diffs only. UI thread.
class KORVANE_APP_EXPORT NodeRowsModel : public korvane::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by NodeListModel")

public:
    enum Role { NumRole = Qt::UserRole + 1, FactsRole };

    struct Row {
        qint64 num = 0;
        QVariantMap facts;

        bool operator==(const Row&) const = default;
    };

    using KeyedListModel::KeyedListModel;

    const QList<Row>& rows() const { return m_rows; }
    void setRows(const QList<Row>& rows);
    // The row of node `num`; -1 when it is not listed.
    Q_INVOKABLE int indexOf(double num) const;
    // The number of the node in row `index`; 0 outside the list.
    Q_INVOKABLE double numAt(int index) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Row> m_rows;
};

} // namespace korvane
