#pragma once

#include "app/route_table.h"

#include "korvane_app_export.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace korvane {

// One page of a navigator's stack: the location it shows and the screen with its arguments.
struct KORVANE_APP_EXPORT RoutePage {
    int pageKey = 0; // unique for the run; a page keeps it while it stays on its stack
    QString location;
    QString pattern; // the matched route's pattern; empty on a not-found page
    QString view; // "ChatPage"; "NotFoundPage" for a location that matches nothing
    PageKind kind = PageKind::standard;
    QVariantMap arguments;
};

// The pages of one navigator, bottom first, as a list model for the QML stack that draws them.
// Changes are kept to the top of the stack: pages that stay keep their rows (and with them
// their QML items and scroll positions); rows are only removed and inserted above them.
class KORVANE_APP_EXPORT RouteStack : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by AppRouter")

    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString topLocation READ topLocation NOTIFY countChanged)

public:
    enum Role {
        PageKeyRole = Qt::UserRole + 1,
        LocationRole,
        PatternRole,
        ViewRole,
        PageKindRole,
        ArgumentsRole,
    };

    using QAbstractListModel::QAbstractListModel;

    const QList<RoutePage>& pages() const { return m_pages; }
    int count() const { return static_cast<int>(m_pages.size()); }
    QString topLocation() const;
    QStringList locations() const;

    void push(RoutePage page);
    // Removes the top page; false when the stack is empty.
    bool pop();
    // Makes the stack `pages`; the bottom pages whose locations are unchanged stay as they are.
    void replace(QList<RoutePage> pages);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<RoutePage> m_pages;
};

} // namespace korvane
