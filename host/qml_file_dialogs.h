#pragma once

#include "core/platform/file_dialogs.h"

#include <QPointer>

class QQuickWindow;

namespace korvane {
template <typename T> class PendingWait;
}

namespace korvane {

// File dialogs of Qt Quick Dialogs, shown over the main window (the platform's own dialog where
// Qt has one, else Qt's built-in one inside the window), so the host needs no widget toolkit.
// Unavailable until the main window is attached. One dialog at a time. Runs on the UI thread.
class QmlFileDialogs final : public FileDialogs {
    Q_OBJECT

public:
    explicit QmlFileDialogs(QObject* parent = nullptr);
    ~QmlFileDialogs() override;

    // The window the dialogs belong to; its QML engine creates them.
    void attach(QQuickWindow* window);

    QCoro::Task<std::optional<QString>> openFile(FileDialogRequest request) override;
    QCoro::Task<std::optional<QString>> saveFile(FileDialogRequest request) override;

    // The dialog being shown, if any (tests answer it).
    QObject* activeDialog() const { return m_dialog; }

private Q_SLOTS:
    void onAccepted();
    void onRejected();

private:
    QCoro::Task<std::optional<QString>> run(FileDialogRequest request, bool save);

    QPointer<QQuickWindow> m_window;
    QPointer<QObject> m_dialog;
    PendingWait<bool>* m_answer = nullptr; // the answer the shown dialog settles
};

} // namespace korvane
