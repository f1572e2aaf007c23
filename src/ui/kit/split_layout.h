#pragma once

#include "korvane_app_export.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace korvane {

// The list-and-detail rule every wide screen follows: from a window width of 840 logical pixels
// the list and the detail sit side by side, the list pane taking 30 % of the window, at least 260
// and at most 560 logical pixels: a large window gives the list room for its title and its rows'
// facts rather than a detail pane stretched wide. The SplitView component and the router read it
// from QML as the singleton SplitLayout.
class KORVANE_APP_EXPORT SplitLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(qreal wideFrom READ wideFrom CONSTANT)

public:
    using QObject::QObject;

    static constexpr qreal wideFromWidth = 840;
    static constexpr qreal listPaneShare = 0.3;
    static constexpr qreal listPaneMin = 260;
    static constexpr qreal listPaneMax = 560;

    qreal wideFrom() const { return wideFromWidth; }

    // True when a window this wide shows list and detail side by side.
    Q_INVOKABLE static bool isWide(qreal windowWidth);
    // Width of the list pane in a wide window.
    Q_INVOKABLE static qreal listPaneWidth(qreal windowWidth);
};

} // namespace korvane
