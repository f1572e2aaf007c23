#pragma once

#include "korvane_app_export.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

namespace korvane {

class NotificationService;

// The application's side of system notifications: prepares the host's notification service
// once, shows alerts with sound, and hands every tapped notification's payload to taps(). A
// payload that reaches taps() while nobody is connected is lost, except the one of the
// notification that started this run, which goes out one event-loop step after init(), so that
// whoever connects right after init() still gets it. UI thread; the service is not owned.
class KORVANE_APP_EXPORT LocalNotifier : public QObject {
    Q_OBJECT

public:
    // `service` null: no notification service was registered; init() fails.
    explicit LocalNotifier(NotificationService* service, QObject* parent = nullptr);
    ~LocalNotifier() override;

    // Prepares the service; the first call only, the flag is set before anything else, so a
    // call made while the first runs returns at once. Raises PlatformError when there is no
    // service or it cannot work on this machine.
    QCoro::Task<void> init();
    // Asks the system to allow alerts with sound; false when refused or unanswered.
    QCoro::Task<bool> requestPermission();
    // Shows one notification with sound; `id` replaces the one shown with it before. Completes
    // when the system has taken it; raises the service's PlatformError otherwise.
    QCoro::Task<void> show(qint64 id, QString title, QString body, QString payload);

    bool isInitialised() const { return m_initialised; }

    static QString noServiceText();

Q_SIGNALS:
    // The payload of a tapped notification; never empty.
    void taps(const QString& payload);

private:
    QPointer<NotificationService> m_service;
    bool m_initialised = false;
};

} // namespace korvane
