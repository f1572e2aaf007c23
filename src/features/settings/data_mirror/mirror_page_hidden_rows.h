#pragma once

#include "ui/kit/keyed_list_model.h"

#include "korvane_app_export.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace korvane {

// The channels hidden from the chat list, one row per channel key in ascending text order; role
// "channelKey". UI thread.
class KORVANE_APP_EXPORT MirrorPageHiddenRows : public korvane::KeyedListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role { ChannelKeyRole = Qt::UserRole + 1 };

    explicit MirrorPageHiddenRows(QObject* parent = nullptr);

    void setKeys(const QSet<QString>& keys);
    const QStringList& keys() const { return m_keys; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QStringList m_keys;
};

} // namespace korvane
