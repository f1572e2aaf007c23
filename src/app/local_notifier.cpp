#include "app/local_notifier.h"

#include "core/platform/notification_service.h"
#include "core/platform/platform_error.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace korvane {

LocalNotifier::LocalNotifier(NotificationService* service, QObject* parent)
    : QObject(parent)
    , m_service(service)
{
}

LocalNotifier::~LocalNotifier() = default;

QString LocalNotifier::noServiceText() { return u"Уведомления недоступны на этом компьютере"_s; }

QCoro::Task<void> LocalNotifier::init()
{
    if (m_initialised)
        co_return;
    m_initialised = true;
    if (!m_service)
        throw PlatformError(noServiceText());
    if (!m_service->isAvailable())
        throw PlatformError(m_service->unavailableText());
    connect(m_service, &NotificationService::tapped, this, [this](const QString& payload) {
        if (!payload.isEmpty())
            Q_EMIT taps(payload);
    });
    const std::optional<QString> launch = m_service->launchPayload();
    if (launch && !launch->isEmpty()) {
        // After the current work: the caller of init() connects to taps() first.
        QTimer::singleShot(0, this, [this, payload = *launch] { Q_EMIT taps(payload); });
    }
    co_return;
}

QCoro::Task<bool> LocalNotifier::requestPermission()
{
    QCoro::Task<void> preparing = init();
    co_await std::move(preparing);
    if (!m_service)
        co_return false;
    QCoro::Task<bool> asking = m_service->requestPermission();
    const bool granted = co_await std::move(asking);
    co_return granted;
}

QCoro::Task<void> LocalNotifier::show(qint64 id, QString title, QString body, QString payload)
{
    QCoro::Task<void> preparing = init();
    co_await std::move(preparing);
    if (!m_service)
        throw PlatformError(noServiceText());
    QCoro::Task<void> showing = m_service->show(
        LocalNotification { id, std::move(title), std::move(body), std::move(payload) });
    co_await std::move(showing);
}

} // namespace korvane
