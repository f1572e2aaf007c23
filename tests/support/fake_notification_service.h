#pragma once

#include "core/platform/notification_service.h"

#include <QList>

#include <functional>

namespace korvane::test {

// Notifications kept in a list; tap() plays the user's tap on one. With `unreachable` set the
// service behaves as if no notification server answered.
class FakeNotificationService final : public NotificationService {
    Q_OBJECT

public:
    using NotificationService::NotificationService;
    ~FakeNotificationService() override;

    QCoro::Task<bool> requestPermission() override;
    QCoro::Task<void> show(LocalNotification notification) override;
    QCoro::Task<void> withdraw(qint64 id) override;
    std::optional<QString> launchPayload() const override { return startedBy; }

    // Taps the shown notification with this id (its payload goes out when not empty).
    void tap(qint64 id);

    // Each id once, as its latest show left it.
    QList<LocalNotification> shown;
    // Shows that went through, replacements included.
    int shows = 0;
    // Every show that went through, in order, as it was asked for.
    QList<LocalNotification> calls;
    // The ids of the withdrawals that went through, in order.
    QList<qint64> withdrawn;
    int permissionRequests = 0;
    // Runs when a permission request arrives, before it is answered.
    std::function<void()> onPermissionRequest;
    // Runs when a show arrives, before it is taken: what the user does while it is on its way.
    std::function<void(const LocalNotification&)> onShow;
    bool unreachable = false;
    std::optional<QString> startedBy;
};

} // namespace korvane::test
