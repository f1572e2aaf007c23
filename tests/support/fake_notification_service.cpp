#include "fake_notification_service.h"

#include "core/platform/platform_error.h"

using namespace Qt::StringLiterals;

namespace korvane::test {

FakeNotificationService::~FakeNotificationService() = default;

QCoro::Task<bool> FakeNotificationService::requestPermission()
{
    ++permissionRequests;
    if (onPermissionRequest)
        onPermissionRequest();
    co_return !unreachable;
}

QCoro::Task<void> FakeNotificationService::show(LocalNotification notification)
{
    if (unreachable) {
        setUnavailable(u"Уведомления недоступны: служба уведомлений не отвечает"_s);
        throw PlatformError(unavailableText());
    }
    if (onShow)
        onShow(notification);
    ++shows;
    calls.append(notification);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown[i].id == notification.id) {
            shown[i] = notification;
            co_return;
        }
    }
    shown.append(notification);
}

QCoro::Task<void> FakeNotificationService::withdraw(qint64 id)
{
    if (unreachable) {
        setUnavailable(u"Уведомления недоступны: служба уведомлений не отвечает"_s);
        throw PlatformError(unavailableText());
    }
    withdrawn.append(id);
    co_return;
}

void FakeNotificationService::tap(qint64 id)
{
    for (const LocalNotification& notification : std::as_const(shown)) {
        if (notification.id == id && !notification.payload.isEmpty())
            Q_EMIT tapped(id, notification.payload);
    }
}

} // namespace korvane::test
