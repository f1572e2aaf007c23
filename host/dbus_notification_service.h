#pragma once

#include "core/platform/notification_service.h"

#include <QDBusConnection>
#include <QHash>

namespace korvane {

// Local notifications through the desktop's notification server (org.freedesktop.Notifications
// on the session bus). Each notification offers the default action; when the server reports
// that action for one of this run's notifications, its id and payload go out on tapped(), and
// when it reports one closed other than by running out of time, its id goes out on dismissed();
// one this service withdrew (CloseNotification) is forgotten at once, so its closing says
// nothing. Signals are taken only from the current owner of the server's name and only for ids
// the server gave this service. Bodies are escaped when the server reads markup, so message text
// is shown as written. Linux has no permission to ask for: the answer is whether the server
// answers. Calls are asynchronous with a short time limit, so a hung server never blocks the UI
// thread; the service turns unavailable while the server does not answer.
class DbusNotificationService final : public NotificationService {
    Q_OBJECT

public:
    static constexpr int callTimeLimitMs = 5000;
    // NotificationClosed's reason for a notification whose display time ran out.
    static constexpr uint expiredReason = 1;

    DbusNotificationService(
        QDBusConnection bus, QString appName, QString iconName, QObject* parent = nullptr);
    ~DbusNotificationService() override;

    QCoro::Task<bool> requestPermission() override;
    QCoro::Task<void> show(LocalNotification notification) override;
    QCoro::Task<void> withdraw(qint64 id) override;
    std::optional<QString> launchPayload() const override { return std::nullopt; }

    static QString unreachableText();

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& action);
    void onClosed(uint id, uint reason);

private:
    // Whether the server reads markup in bodies; asked once. Raises PlatformError.
    QCoro::Task<bool> bodyMarkup();
    [[noreturn]] void fail(const QString& detail);

    QDBusConnection m_bus;
    QString m_appName;
    QString m_iconName;
    std::optional<bool> m_bodyMarkup;
    QHash<qint64, uint> m_serverIds; // the application's id -> the server's 32-bit id
    QHash<uint, QString> m_payloads; // the server's id -> payload
};

} // namespace korvane
