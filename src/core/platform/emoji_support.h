#pragma once

#include "core/platform/platform_service.h"

#include <QFuture>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

namespace korvane {

// Tells which emoji the system's fonts can draw, so the emoji picker offers only those. The
// answers are kept for the service's life, since the fonts do not change under a running
// application. Asking about the thousands of emoji the picker knows takes most of a second, so a
// whole list can be checked on a worker thread ahead of need (checkInBackground), with a check
// the implementation hands out for that thread (drawCheck). UI thread otherwise.
class KORVANE_APP_EXPORT EmojiSupport : public PlatformService {
    Q_OBJECT

public:
    // Answers as canDraw() does. It holds all it needs, so it may outlive the service, and may
    // be called on one other thread (a copy made before its first call on yet another).
    using DrawCheck = std::function<bool(const QString&)>;

    using PlatformService::PlatformService;
    // Stops a background check still running (after the emoji in hand).
    ~EmojiSupport() override;

    // Whether `emoji` (one emoji, possibly a sequence joined by U+200D) is drawn as one picture
    // by some installed font.
    Q_INVOKABLE virtual bool canDraw(const QString& emoji) const = 0;
    virtual DrawCheck drawCheck() const = 0;

    // canDraw(), asked once per emoji for the service's life; a background check's answers are
    // taken from here once it has ended.
    bool canDrawCached(const QString& emoji) const;

    // Checks `emoji` with a drawCheck() on a worker thread; its answers join the cache when all
    // are in, and `checked` comes then. Only the first call starts a check.
    void checkInBackground(const QStringList& emoji);
    bool isCheckStarted() const { return m_checkStarted; }
    // The background check has ended and its answers are in the cache.
    bool isChecked() const { return m_checked; }

Q_SIGNALS:
    void checked();

private:
    mutable QHash<QString, bool> m_drawable;
    QFuture<QHash<QString, bool>> m_checking;
    bool m_checkStarted = false;
    bool m_checked = false;
};

} // namespace korvane
