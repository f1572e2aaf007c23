#pragma once

#include "korvane_app_export.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace korvane {

// Declared by a page that covers its whole window (a full-window Popup: the search inside a
// chat, the picture viewer): while active, nothing under it can be seen, so the items of that
// window are in front of nobody (WindowPresence.covered) and a chat under it counts nothing as
// read. Put inside the popup as `WindowCover { item: root.contentItem; active: root.visible }`:
// visible rather than opened, so that the cover holds through the popup's enter and exit
// transitions as well. The window follows the item; a cover that goes away uncovers it. UI
// thread.
class KORVANE_APP_EXPORT WindowCover : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // Any item of the covered window (the popup's content item).
    Q_PROPERTY(QQuickItem* item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)

public:
    explicit WindowCover(QObject* parent = nullptr);
    ~WindowCover() override;

    QQuickItem* item() const { return m_item; }
    void setItem(QQuickItem* item);
    bool isActive() const { return m_active; }
    void setActive(bool active);

Q_SIGNALS:
    void itemChanged();
    void activeChanged();

private:
    // Covers the item's current window while active, and none otherwise.
    void update();

    QPointer<QQuickItem> m_item;
    QPointer<QQuickWindow> m_covered;
    QMetaObject::Connection m_windowChange;
    bool m_active = false;
};

} // namespace korvane
