#pragma once

#include "core/platform/window_manager.h"

#include <QPointer>

class QWindow;

namespace korvane {

// Window management over the main QWindow, attached by the host once the window exists.
class QuickWindowManager final : public WindowManager {
    Q_OBJECT

public:
    explicit QuickWindowManager(QObject* parent = nullptr);
    ~QuickWindowManager() override;

    void attach(QWindow* window);

    QRect frame() const override;
    void setFrame(const QRect& frame) override;
    QString title() const override;
    void setTitle(const QString& title) override;
    bool isFocused() const override;
    void bringToFront() override;

private:
    QPointer<QWindow> m_window;
};

} // namespace korvane
