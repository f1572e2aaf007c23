#pragma once

#include "app/route_stack.h"

#include "korvane_app_export.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <array>

namespace korvane {

// The navigation state of the window: one page stack per tab and the root stack of pages shown
// above the shell (node details, telemetry, traceroutes, and the not-found page). The stacks
// outlive any layout change, so resizing across the wide threshold loses no page. Lives on the
// UI thread; created by the shell view (one per window) or by the notification tap handler's
// owner. Bad locations never fail: they open the not-found page on the root stack.
class KORVANE_APP_EXPORT AppRouter : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
    Q_PROPERTY(korvane::RouteStack* rootStack READ rootStack CONSTANT)
    // The page on screen (its pageKey), and whether back() would close it. The shell gives the
    // keyboard to that page whenever it changes.
    Q_PROPERTY(int shownPageKey READ shownPageKey NOTIFY shownPageChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY shownPageChanged)

public:
    static constexpr int tabCount = 5;
    static constexpr QStringView initialLocation = u"/connection";
    static constexpr QStringView notFoundView = u"NotFoundPage";

    explicit AppRouter(QObject* parent = nullptr);

    int currentIndex() const { return m_current; }
    // The location on screen: the top of the root stack, else of the current tab.
    QString location() const;
    RouteStack* rootStack() const { return m_root; }
    int shownPageKey() const { return m_shownKey; }
    bool canGoBack() const;
    Q_INVOKABLE korvane::RouteStack* branchStack(int index) const;

    // Opens the location the platform started with; "/" or nothing opens "/connection".
    Q_INVOKABLE void start(const QString& startLocation);
    // Replaces what is shown with `location`: a tab location becomes its tab's stack (the pages
    // of its parent routes below it) and closes the pages above the shell; a node or traceroute
    // location becomes the root stack above the shell as it is.
    Q_INVOKABLE void go(const QString& location);
    // Opens `location` above the current page: on its tab's stack for a tab location (switching
    // to that tab), on the root stack for the others and while pages cover the shell.
    Q_INVOKABLE void push(const QString& location);
    // Closes the top page; false when only tab roots are left.
    Q_INVOKABLE bool back();
    // A tab was chosen: switches to its stack as it was left; choosing the current tab again
    // returns it to its root. Pages above the shell close.
    Q_INVOKABLE void selectTab(int index);

    // True when a page of this kind comes in with the page transition in a window this wide.
    Q_INVOKABLE static bool animatesIn(int pageKind, qreal windowWidth);

Q_SIGNALS:
    void currentIndexChanged();
    void locationChanged();
    void shownPageChanged();

private:
    RoutePage pageFor(const RouteMatch& match);
    RoutePage notFoundPage(const QString& location);
    QList<RoutePage> chainFor(const RouteMatch& match);
    void setCurrent(int index);
    void noteLocation();

    std::array<RouteStack*, tabCount> m_branches {};
    RouteStack* m_root = nullptr;
    int m_current = 3;
    int m_nextKey = 1;
    QString m_location;
    int m_shownKey = 0;
};

} // namespace korvane
