#pragma once

#include "ui/kit/keyed_list_model.h"

#include "korvane_app_export.h"

#include <QList>
#include <QVariantMap>

namespace korvane {

// The rows of the node list, keyed by node number: each row's facts as the row view reads them
// (NodeTileFacts::toVariant). Brought up to date by keyed diffs only; while the order is held the
// rows shown keep their places (KeyedListModel). UI thread.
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

    // The rows shown, in the order shown.
    const QList<Row>& rows() const { return m_rows; }
    void setRows(const QList<Row>& rows);
    // The node numbers of the rows shown, in order.
    QList<qint64> shownNums() const;
    // While the order is held: shows the rows of the nodes in `nums` that are listed, in that
    // order (another view's order taken over); the others wait for the release with the rest.
    void showInOrder(const QList<qint64>& nums);
    // The row of node `num`; -1 when it is not listed.
    Q_INVOKABLE int indexOf(double num) const;
    // The number of the node in row `index`; 0 outside the list.
    Q_INVOKABLE double numAt(int index) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Row> m_rows;
    // The rows last handed in; the same as m_rows unless they wait for the order's release.
    QList<Row> m_newest;
};

} // namespace korvane
