#pragma once

#include "ui/kit/keyed_list_model.h"

#include "korvane_app_export.h"

#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace korvane {

// The check box rows of the share page: one per active channel, by slot index, with the title the
// channel list shows and whether the channel goes into the link. Filled by ChannelSharePageModel;
// UI thread.
class KORVANE_APP_EXPORT ChannelShareRowsModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The share page model makes its rows")

public:
    struct Row {
        qint64 index = 0;
        QString title;
        bool selected = false;

        friend bool operator==(const Row&, const Row&) = default;
    };

    enum Role { SlotRole = Qt::UserRole + 1, TitleRole, SelectedRole };
    Q_ENUM(Role)

    explicit ChannelShareRowsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Row>& rows() const { return m_rows; }
    void setRows(const QList<Row>& rows);

private:
    QList<Row> m_rows;
};

} // namespace korvane
