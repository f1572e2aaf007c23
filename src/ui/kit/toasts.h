#pragma once

#include "core/async/clock.h"
#include "ui/kit/toast_kind.h"

#include <QAbstractListModel>
#include <QJSValue>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace korvane {

// How long a toast stays: 3 s plus 40 ms per character (UTF-16 unit), at most 8 s.
KORVANE_APP_EXPORT std::chrono::milliseconds toastDuration(const QString& text);

// Short notices shown at the window's top end corner by the ToastsHost overlay. Any C++ service
// or QML page can show one (calls from other threads are passed to the GUI thread). The model
// holds the toasts on screen, newest first; at most three are shown, so a fourth pushes out the
// oldest, since the newest notice is the one about what the user just did. Each toast closes
// after toastDuration of its text, while the pointer rests on it its time stands still, and a
// tap closes it and then runs its action, exactly once. Process-wide, lives on the GUI thread;
// the clock is injectable so tests run the timers on virtual time.
class KORVANE_APP_EXPORT Toasts : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, TextRole, KindRole, TappableRole, DurationRole };
    Q_ENUM(Role)

    static constexpr int maxVisible = 3;

    // No default for the clock: Qt 6.4 makes a QML singleton with the default constructor when
    // there is one, which would give QML toasts of its own instead of this one's instance.
    explicit Toasts(Clock& clock, QObject* parent = nullptr);
    ~Toasts() override;

    // The process-wide toasts, owned by the application object; first use needs that object.
    static Toasts* instance();
    // QML singleton factory: hands QML the process-wide instance.
    static Toasts* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    // Shows `text`; `onTap`, when set, runs once after a tap closed the toast.
    void show(const QString& text, ToastKind kind, std::function<void()> onTap);
    // The same from QML, where `onTap` is a function or undefined.
    Q_INVOKABLE void show(const QString& text, korvane::ToastKind kind = ToastKind::Info,
        const QJSValue& onTap = QJSValue());
    Q_INVOKABLE void success(const QString& text);
    Q_INVOKABLE void error(const QString& text);

    // Closes a toast without running its action (timeout, close button, swipe).
    Q_INVOKABLE void dismiss(int toastId);
    // A tap on the toast: closes it, then runs its action if it has one.
    Q_INVOKABLE void activate(int toastId);
    // Pauses the toast's display time while the pointer rests on it.
    Q_INVOKABLE void setHovered(int toastId, bool hovered);

    int count() const { return static_cast<int>(m_toasts.size()); }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    struct Toast {
        int id = 0;
        QString text;
        ToastKind kind = ToastKind::Info;
        std::function<void()> onTap;
        std::chrono::milliseconds duration {};
        std::chrono::milliseconds remaining {};
        qint64 startedAt = 0;
        bool hovered = false;
        TimerPtr timer;
    };

    int rowOf(int toastId) const;
    void removeRow(int row);
    void startTimer(Toast& toast);

    Clock& m_clock;
    std::vector<Toast> m_toasts;
    int m_nextId = 1;
};

} // namespace korvane
