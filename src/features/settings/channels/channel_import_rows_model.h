#pragma once

#include "ui/kit/keyed_list_model.h"

#include "korvane_app_export.h"

#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace korvane {

// The rows of the import page's channel card: the link's channels in link order, each with its
// title ("по умолчанию" for an unnamed one) and whether its key makes it private. Keyed by the
// position in the link. Filled by ChannelImportPageModel; UI thread.
class KORVANE_APP_EXPORT ChannelImportRowsModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The import page model makes its rows")

public:
    struct Row {
        int position = 0;
        QString title;
        // A key of two bytes or more: the lock is closed.
        bool locked = false;

        friend bool operator==(const Row&, const Row&) = default;
    };

    enum Role { PositionRole = Qt::UserRole + 1, TitleRole, LockedRole };
    Q_ENUM(Role)

    explicit ChannelImportRowsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Row>& rows() const { return m_rows; }
    void setRows(const QList<Row>& rows);

private:
    QList<Row> m_rows;
};

} // namespace korvane
