#pragma once

#include "korvane_app_export.h"

#include <QObject>
#include <QSet>

class QQuickWindow;

namespace korvane {

// The full-window pages open in one window (each a WindowCover): a child of the window, made at
// its first use (a cover, or a WindowPresence watching the window before any cover came) and kept
// as long as the window. The window is covered while any cover is there, whichever came last.
// UI thread.
class KORVANE_APP_EXPORT WindowCovers final : public QObject {
    Q_OBJECT

public:
    // The covers of `window`, made with its first use; null for no window.
    static WindowCovers* of(QQuickWindow* window);

    bool isCovered() const { return !m_covers.isEmpty(); }
    // A cover comes or goes; adding one twice, or removing one that is not there, changes
    // nothing.
    void add(const QObject* cover);
    void remove(const QObject* cover);

Q_SIGNALS:
    void coveredChanged();

private:
    explicit WindowCovers(QQuickWindow* window);

    QSet<const QObject*> m_covers;
};

} // namespace korvane
