#pragma once

#include "korvane_app_export.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariantMap>

#include <optional>

namespace korvane {

// How a page comes onto the screen.
enum class PageKind {
    standard, // the theme's page transition
    split, // no transition while the window is wide (list and detail side by side), else standard
    slideFromEnd, // always slides in from the end and closes with a swipe from the start edge
};

// One location pattern of the application and the screen it shows.
struct KORVANE_APP_EXPORT RouteSpec {
    // Navigator of the pages above the shell.
    static constexpr int rootNavigator = -1;

    QString pattern; // "/settings/channels/:index"
    QString view; // "ChannelEditPage"
    PageKind kind = PageKind::standard;
    int branch = rootNavigator; // the tab whose stack shows it, or rootNavigator
    // Arguments the view always gets ("section": "loraSpec", "message": "Config").
    QVariantMap fixedArguments;
    // The pattern of the route this one is a child of; empty for a top route.
    QString parent;
};

// A location turned into the screen that shows it.
struct KORVANE_APP_EXPORT RouteMatch {
    const RouteSpec* route = nullptr;
    QString location; // as given, without a fragment
    QString path; // the matched path, still percent-encoded
    // The view's arguments: the fixed ones and the decoded, checked parameters ("chatId" text,
    // "nodeNum" and "channelIndex" and "tracerouteId" numbers, "isNew", "telemetryKind" name).
    QVariantMap arguments;
    // The locations of the pages below this one when it is opened by going to it: its parent
    // routes' paths, outermost first.
    QStringList parents;
};

// The table of every location the application knows, in declaration order: the five tab
// branches with their children, then the four node and traceroute pages above the shell.
// Matching decodes each path parameter exactly once and checks it; a location that fits no
// route, or whose parameter is not what the screen takes (a node number that is not a 32-bit
// unsigned decimal, an unknown telemetry kind, a broken percent escape) matches nothing, so a
// bad link from a notification or another screen ends on a not-found page instead of a failure.
class KORVANE_APP_EXPORT RouteTable {
public:
    RouteTable() = delete;

    static const QList<RouteSpec>& routes();
    // The route with exactly this pattern, or null.
    static const RouteSpec* find(QStringView pattern);
    // The location `location` opens, or none.
    static std::optional<RouteMatch> match(QStringView location);

    // One path segment with its %XX escapes decoded; none for a broken escape or text that is
    // not UTF-8 once decoded.
    static std::optional<QString> decodeSegment(QStringView segment);
};

} // namespace korvane
