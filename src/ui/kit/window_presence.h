#pragma once

#include "korvane_app_export.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace korvane {

class WindowCovers;

// Whether the user can be looking at an item's window, attached to the item
// (`root.WindowPresence.inFront`): the window is exposed (mapped and not minimised: some of it is
// on screen), active (it has the keyboard focus, as the window in front does) and not covered by
// a full-window page (WindowCover). What a page counts as seen by the user, and whether its chat
// raises alerts, follow inFront; the page's own place (its tab current, no page above it) is the
// page's business. The presence follows the item into another window; an item in no window is in
// front of nobody. Qt 6.4 has no property for exposure: it is read again at every expose event,
// through a filter on the window. UI thread.
class KORVANE_APP_EXPORT WindowPresence final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("WindowPresence is attached to an item: item.WindowPresence.inFront")
    // Named in full: the QML tools look the attached type up by its C++ name.
    QML_ATTACHED(korvane::WindowPresence)

    Q_PROPERTY(bool exposed READ isExposed NOTIFY exposedChanged)
    Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)
    Q_PROPERTY(bool covered READ isCovered NOTIFY coveredChanged)
    // Exposed, active and not covered.
    Q_PROPERTY(bool inFront READ isInFront NOTIFY inFrontChanged)

public:
    // The presence of `attachee`'s window; one that is not an item never has one.
    explicit WindowPresence(QObject* attachee);
    ~WindowPresence() override;

    static WindowPresence* qmlAttachedProperties(QObject* object);

    bool isExposed() const { return m_exposed; }
    bool isActive() const { return m_active; }
    bool isCovered() const { return m_covered; }
    bool isInFront() const { return m_exposed && m_active && !m_covered; }

Q_SIGNALS:
    void exposedChanged();
    void activeChanged();
    void coveredChanged();
    void inFrontChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Watches the item's current window, or none.
    void watch();
    void update();

    QPointer<QQuickItem> m_item;
    QPointer<QQuickWindow> m_window;
    QPointer<WindowCovers> m_covers;
    QList<QMetaObject::Connection> m_windowConnections;
    bool m_exposed = false;
    bool m_active = false;
    bool m_covered = false;
};

} // namespace korvane
