#pragma once

#include "core/platform/platform_service.h"

#include <QString>

#include <QCoroTask>

#include <optional>

namespace korvane {

// One system notification as the application asks for it.
struct KORVANE_APP_EXPORT LocalNotification {
    // The application's id; showing another notification with the same id replaces it. 64 bits
    // wide: alert ids are row ids, and traceroute alerts add 2^30 to theirs. A service whose
    // system numbers notifications otherwise keeps its own map from these ids to the system's.
    qint64 id = 0;
    QString title;
    QString body; // plain text, never markup
    // Handed back by tapped() when the user activates the notification; may be empty.
    QString payload;
    // Asks for the system's sound. Off for a quiet update of a notification the user has just
    // been alerted to, so that a server which plays the sound again on a replacement stays quiet.
    bool sound = true;
};

// The platform's local notifications: show one, and learn when the user taps one. Payloads are
// only ever those the application attached to its own notifications.
class KORVANE_APP_EXPORT NotificationService : public PlatformService {
    Q_OBJECT

public:
    using PlatformService::PlatformService;
    ~NotificationService() override;

    // Asks the system to allow notifications; true when they can be shown, false when refused
    // or when the notification service cannot be reached.
    virtual QCoro::Task<bool> requestPermission() = 0;
    // Completes once the system has taken the notification; raises PlatformError otherwise.
    virtual QCoro::Task<void> show(LocalNotification notification) = 0;
    // Takes this run's notification `id` off the screen (the user has read what it told); one
    // already gone, or never shown, is nothing to do. The user did not close it: dismissed() is
    // not sent for it. Raises PlatformError when the system cannot be reached.
    virtual QCoro::Task<void> withdraw(qint64 id) = 0;
    // The payload of the notification whose tap started this run, if any.
    virtual std::optional<QString> launchPayload() const = 0;

Q_SIGNALS:
    // The user activated this run's notification `id`, which carried a non-empty payload (the id
    // tells it from another notification with the same payload, such as another radio's chat).
    void tapped(qint64 id, const QString& payload);
    // The user closed this run's notification `id` (or the system took it away); not sent for
    // one whose display time merely ran out.
    void dismissed(qint64 id);
};

} // namespace korvane
