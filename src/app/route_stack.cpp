#include "app/route_stack.h"

namespace korvane {

QString RouteStack::topLocation() const
{
    return m_pages.isEmpty() ? QString() : m_pages.constLast().location;
}

QStringList RouteStack::locations() const
{
    QStringList result;
    for (const RoutePage& page : m_pages)
        result << page.location;
    return result;
}

void RouteStack::push(RoutePage page)
{
    beginInsertRows({}, count(), count());
    m_pages.append(std::move(page));
    endInsertRows();
    Q_EMIT countChanged();
}

bool RouteStack::pop()
{
    if (m_pages.isEmpty())
        return false;
    beginRemoveRows({}, count() - 1, count() - 1);
    m_pages.removeLast();
    endRemoveRows();
    Q_EMIT countChanged();
    return true;
}

void RouteStack::replace(QList<RoutePage> pages)
{
    qsizetype kept = 0;
    while (kept < m_pages.size() && kept < pages.size()
        && m_pages[kept].location == pages[kept].location)
        ++kept;
    if (kept == m_pages.size() && kept == pages.size())
        return;
    if (kept < m_pages.size()) {
        beginRemoveRows({}, static_cast<int>(kept), count() - 1);
        m_pages.resize(kept);
        endRemoveRows();
    }
    if (kept < pages.size()) {
        beginInsertRows({}, static_cast<int>(kept), static_cast<int>(pages.size() - 1));
        for (qsizetype i = kept; i < pages.size(); ++i)
            m_pages.append(std::move(pages[i]));
        endInsertRows();
    }
    Q_EMIT countChanged();
}

int RouteStack::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant RouteStack::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const RoutePage& page = m_pages[index.row()];
    switch (role) {
    case PageKeyRole:
        return page.pageKey;
    case LocationRole:
        return page.location;
    case PatternRole:
        return page.pattern;
    case ViewRole:
        return page.view;
    case PageKindRole:
        return static_cast<int>(page.kind);
    case ArgumentsRole:
        return page.arguments;
    default:
        return {};
    }
}

QHash<int, QByteArray> RouteStack::roleNames() const
{
    return {
        { PageKeyRole, "pageKey" },
        { LocationRole, "location" },
        { PatternRole, "pattern" },
        { ViewRole, "view" },
        { PageKindRole, "pageKind" },
        { ArgumentsRole, "params" },
    };
}

} // namespace korvane
