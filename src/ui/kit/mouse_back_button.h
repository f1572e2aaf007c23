#pragma once

#include "korvane_app_export.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace korvane {

// The mouse's back button for an open dialog, sheet or menu (the kit's CloseOnBack): while
// active, a click of that button anywhere in the item's window comes out as `clicked` and reaches
// no item, neither the popup's own nor the page under it, as Esc and Alt+Left reach the popup
// first. It watches the window through an event filter put in place each time it becomes active,
// and a window asks its newest filter first, so of two open popups the one opened last takes the
// click. A release whose press it did not take (the button held while the popup opened) goes on
// to whoever took the press. UI thread.
class KORVANE_APP_EXPORT MouseBackButton : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // Any item of the watched window (the popup's content item); the window follows the item.
    Q_PROPERTY(QQuickItem* item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)

public:
    explicit MouseBackButton(QObject* parent = nullptr);
    ~MouseBackButton() override;

    QQuickItem* item() const { return m_item; }
    void setItem(QQuickItem* item);
    bool isActive() const { return m_active; }
    void setActive(bool active);

Q_SIGNALS:
    void itemChanged();
    void activeChanged();
    // The back button was pressed and released while active.
    void clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Watches the item's current window while active, and nothing otherwise.
    void watch();

    QPointer<QQuickItem> m_item;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_windowChange;
    bool m_active = false;
    bool m_pressed = false;
};

} // namespace korvane
