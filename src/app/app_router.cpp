#include "app/app_router.h"

#include "app/app_tab.h"
#include "ui/kit/split_layout.h"

#include <algorithm>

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

int AppRouter::pushForResult(const QString& view, const QVariantMap& arguments, PageKind kind,
    QObject* context, ResultHandler onClose)
{
    RouteStack* stack = m_root->count() > 0 ? m_root : m_branches[m_current];
    const int key = m_nextKey++;
    stack->push(RoutePage { key, stack->topLocation() + u'#' + view, {}, view, kind, arguments });
    m_results.insert(key, PendingResult { context, std::move(onClose) });
    noteLocation();
    return key;
}

bool AppRouter::complete(int pageKey, const QVariant& result)
{
    RouteStack* stack = stackHolding(pageKey);
    if (!stack || !m_results.contains(pageKey))
        return false;
    const PendingResult pending = m_results.take(pageKey);
    QList<RoutePage> below = stack->pages();
    while (below.constLast().pageKey != pageKey)
        below.removeLast();
    below.removeLast();
    stack->replace(std::move(below));
    noteLocation();
    if (pending.context && pending.onClose)
        pending.onClose(result);
    return true;
}

RouteStack* AppRouter::stackHolding(int pageKey) const
{
    const auto holds = [pageKey](const RouteStack* stack) {
        return std::any_of(stack->pages().cbegin(), stack->pages().cend(),
            [pageKey](const RoutePage& page) { return page.pageKey == pageKey; });
    };
    if (holds(m_root))
        return m_root;
    for (RouteStack* branch : m_branches) {
        if (holds(branch))
            return branch;
    }
    return nullptr;
}

void AppRouter::settleResults()
{
    QList<PendingResult> closed;
    for (auto it = m_results.begin(); it != m_results.end();) {
        if (stackHolding(it.key())) {
            ++it;
        } else {
            closed << std::move(it.value());
            it = m_results.erase(it);
        }
    }
    // A caller may open another page from here: the table is settled first.
    for (const PendingResult& pending : std::as_const(closed)) {
        if (pending.context && pending.onClose)
            pending.onClose(std::nullopt);
    }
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
    if (now != m_location) {
        m_location = now;
        Q_EMIT locationChanged();
    }
    if (!m_results.isEmpty())
        settleResults();
}

} // namespace korvane
