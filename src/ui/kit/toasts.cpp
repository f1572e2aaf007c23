#include "ui/kit/toasts.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QLoggingCategory>
#include <QThread>

#include <algorithm>

Q_LOGGING_CATEGORY(lcToasts, "korvane.ui.toasts", QtWarningMsg)

namespace korvane {

std::chrono::milliseconds toastDuration(const QString& text)
{
    const qint64 ms = 3000 + 40 * static_cast<qint64>(text.size());
    return std::chrono::milliseconds(std::clamp<qint64>(ms, 3000, 8000));
}

Toasts::Toasts(Clock& clock, QObject* parent)
    : QAbstractListModel(parent)
    , m_clock(clock)
{
}

Toasts::~Toasts() = default;

Toasts* Toasts::instance()
{
    // Whichever thread asks first, the toasts live on the application object's thread.
    static Toasts* const toasts = [] {
        auto* created = new Toasts(Clock::system());
        if (QCoreApplication* app = QCoreApplication::instance()) {
            created->moveToThread(app->thread());
            created->setParent(app);
        }
        return created;
    }();
    return toasts;
}

Toasts* Toasts::create(QQmlEngine*, QJSEngine*)
{
    Toasts* toasts = instance();
    QJSEngine::setObjectOwnership(toasts, QJSEngine::CppOwnership);
    return toasts;
}

void Toasts::show(const QString& text, ToastKind kind, std::function<void()> onTap)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this,
            [this, text, kind, onTap = std::move(onTap)]() mutable {
                show(text, kind, std::move(onTap));
            },
            Qt::QueuedConnection);
        return;
    }

    if (count() >= maxVisible)
        removeRow(count() - 1);

    Toast toast;
    toast.id = m_nextId++;
    toast.text = text;
    toast.kind = kind;
    toast.onTap = std::move(onTap);
    toast.duration = toastDuration(text);
    toast.remaining = toast.duration;
    beginInsertRows(QModelIndex(), 0, 0);
    m_toasts.insert(m_toasts.begin(), std::move(toast));
    endInsertRows();
    startTimer(m_toasts.front());
    Q_EMIT countChanged();
}

void Toasts::show(const QString& text, ToastKind kind, const QJSValue& onTap)
{
    std::function<void()> action;
    if (onTap.isCallable()) {
        action = [onTap]() mutable {
            const QJSValue result = onTap.call();
            if (result.isError())
                qCWarning(lcToasts) << "toast action failed:" << result.toString();
        };
    }
    show(text, kind, std::move(action));
}

void Toasts::success(const QString& text)
{
    show(text, ToastKind::Success, std::function<void()>());
}

void Toasts::error(const QString& text) { show(text, ToastKind::Error, std::function<void()>()); }

void Toasts::dismiss(int toastId)
{
    if (const int row = rowOf(toastId); row >= 0)
        removeRow(row);
}

void Toasts::activate(int toastId)
{
    const int row = rowOf(toastId);
    if (row < 0)
        return;
    // Taken out before the toast goes, so a second tap (or one racing the timeout) finds nothing
    // to run.
    std::function<void()> action = std::move(m_toasts[static_cast<size_t>(row)].onTap);
    removeRow(row);
    if (action)
        action();
}

void Toasts::setHovered(int toastId, bool hovered)
{
    const int row = rowOf(toastId);
    if (row < 0)
        return;
    Toast& toast = m_toasts[static_cast<size_t>(row)];
    if (toast.hovered == hovered)
        return;
    toast.hovered = hovered;
    if (hovered) {
        const auto elapsed = std::chrono::milliseconds(m_clock.monotonicMs() - toast.startedAt);
        toast.remaining = std::max(std::chrono::milliseconds(0), toast.remaining - elapsed);
        toast.timer.reset();
    } else {
        startTimer(toast);
    }
}

int Toasts::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant Toasts::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Toast& toast = m_toasts[static_cast<size_t>(index.row())];
    switch (role) {
    case IdRole:
        return toast.id;
    case Qt::DisplayRole:
    case TextRole:
        return toast.text;
    case KindRole:
        return static_cast<int>(toast.kind);
    case TappableRole:
        return static_cast<bool>(toast.onTap);
    case DurationRole:
        return static_cast<int>(toast.duration.count());
    default:
        return {};
    }
}

QHash<int, QByteArray> Toasts::roleNames() const
{
    return { { IdRole, "toastId" }, { TextRole, "text" }, { KindRole, "kind" },
        { TappableRole, "tappable" }, { DurationRole, "duration" } };
}

int Toasts::rowOf(int toastId) const
{
    const auto it = std::find_if(m_toasts.begin(), m_toasts.end(),
        [toastId](const Toast& toast) { return toast.id == toastId; });
    return it == m_toasts.end() ? -1 : static_cast<int>(it - m_toasts.begin());
}

void Toasts::removeRow(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    // Moved out first: destroying the timer may happen inside its own callback.
    Toast removed = std::move(m_toasts[static_cast<size_t>(row)]);
    m_toasts.erase(m_toasts.begin() + row);
    endRemoveRows();
    Q_EMIT countChanged();
}

void Toasts::startTimer(Toast& toast)
{
    toast.startedAt = m_clock.monotonicMs();
    const int id = toast.id;
    toast.timer = m_clock.singleShot(toast.remaining, [this, id] { dismiss(id); });
}

} // namespace korvane
