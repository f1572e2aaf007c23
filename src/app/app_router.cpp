#include "app/app_router.h"

#include "app/app_tab.h"
#include "ui/kit/split_layout.h"

using namespace Qt::StringLiterals;

namespace korvane {

AppRouter::AppRouter(QObject* parent)
    : QObject(parent)
    , m_root(new RouteStack(this))
{
    for (int i = 0; i < tabCount; ++i) {
        m_branches[i] = new RouteStack(this);
        const auto match = RouteTable::match(AppTab::tabs()[i].root);
        m_branches[i]->push(pageFor(*match));
    }
    start({});
}

QString AppRouter::location() const
{
    if (m_root->count() > 0)
        return m_root->topLocation();
    return m_branches[m_current]->topLocation();
}

RouteStack* AppRouter::branchStack(int index) const
{
    return index >= 0 && index < tabCount ? m_branches[index] : nullptr;
}

void AppRouter::start(const QString& startLocation)
{
    go(startLocation.isEmpty() || startLocation == u"/" ? initialLocation.toString()
                                                        : startLocation);
}

void AppRouter::go(const QString& location)
{
    const auto match = RouteTable::match(location);
    if (!match) {
        m_root->replace({ notFoundPage(location) });
        noteLocation();
        return;
    }
    const int branch = match->route->branch;
    if (branch == RouteSpec::rootNavigator) {
        m_root->replace(chainFor(*match));
    } else {
        m_root->replace({});
        m_branches[branch]->replace(chainFor(*match));
        setCurrent(branch);
    }
    noteLocation();
}

void AppRouter::push(const QString& location)
{
    const auto match = RouteTable::match(location);
    if (!match) {
        m_root->push(notFoundPage(location));
    } else if (match->route->branch == RouteSpec::rootNavigator || m_root->count() > 0) {
        m_root->push(pageFor(*match));
    } else {
        const int branch = match->route->branch;
        m_branches[branch]->push(pageFor(*match));
        setCurrent(branch);
    }
    noteLocation();
}

bool AppRouter::back()
{
    const bool closed = m_root->count() > 0
        ? m_root->pop()
        : (m_branches[m_current]->count() > 1 && m_branches[m_current]->pop());
    noteLocation();
    return closed;
}

void AppRouter::selectTab(int index)
{
    if (index < 0 || index >= tabCount)
        return;
    m_root->replace({});
    if (index == m_current) {
        QList<RoutePage> rootOnly { m_branches[index]->pages().constFirst() };
        m_branches[index]->replace(std::move(rootOnly));
    }
    setCurrent(index);
    noteLocation();
}

bool AppRouter::animatesIn(int pageKind, qreal windowWidth)
{
    return static_cast<PageKind>(pageKind) != PageKind::split || !SplitLayout::isWide(windowWidth);
}

RoutePage AppRouter::pageFor(const RouteMatch& match)
{
    return RoutePage { m_nextKey++, match.location, match.route->pattern, match.route->view,
        match.route->kind, match.arguments };
}

RoutePage AppRouter::notFoundPage(const QString& location)
{
    return RoutePage { m_nextKey++, location, {}, notFoundView.toString(), PageKind::standard,
        { { u"location"_s, location } } };
}

QList<RoutePage> AppRouter::chainFor(const RouteMatch& match)
{
    QList<RoutePage> chain;
    for (const QString& parent : match.parents) {
        // A parent path is made of segments that already matched, so it matches too.
        if (const auto parentMatch = RouteTable::match(parent))
            chain << pageFor(*parentMatch);
    }
    chain << pageFor(match);
    return chain;
}

void AppRouter::setCurrent(int index)
{
    if (index == m_current)
        return;
    m_current = index;
    Q_EMIT currentIndexChanged();
}

bool AppRouter::canGoBack() const
{
    return m_root->count() > 0 || m_branches[m_current]->count() > 1;
}

void AppRouter::noteLocation()
{
    const RouteStack* shown = m_root->count() > 0 ? m_root : m_branches[m_current];
    // A location opened again over itself is another page, with a key of its own.
    const int key = shown->pages().constLast().pageKey;
    if (key != m_shownKey) {
        m_shownKey = key;
        Q_EMIT shownPageChanged();
    }
    const QString now = location();
    if (now == m_location)
        return;
    m_location = now;
    Q_EMIT locationChanged();
}

} // namespace korvane
