#pragma once

#include "core/async/clock.h"
#include "core/platform/notification_service.h"
#include "korvane_app_export.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <optional>
#include <unordered_map>

namespace korvane {

// The application's side of system notifications: prepares the host's notification service
// once, shows alerts with sound, and hands every tapped notification's payload to taps(). A
// payload that reaches taps() while nobody is connected is lost, except the one of the
// notification that started this run, which goes out one event-loop step after init(), so that
// whoever connects right after init() still gets it.
//
// Message alerts go to their chat's one notification (postToChat): a burst of messages in a chat
// replaces that notification with the newest message and the count of those that came, so the
// user sees one notification per chat, not one per message. The count starts afresh once the
// user has tapped or closed the chat's notification. The first message of a burst is shown at
// once and with sound; after each call the chat's notification rests for replaceInterval, and
// what comes meanwhile waits as the newest text only, shown without sound when the interval ends
// (so the last text of a burst always comes, and a server that flashes or chimes on every
// replacement does so at most once a second per chat). A message after a quiet interval starts
// the next burst. Per chat at most one request is on its way to the system, so a slow or missing
// notification server never piles up requests. A failed delivery goes out on deliveryFailed()
// once, until a notification gets through again. UI thread; the interval runs on the injected
// clock; the service is not owned.
class KORVANE_APP_EXPORT LocalNotifier : public QObject {
    Q_OBJECT

public:
    // How long a chat's notification rests after each call before a newer text replaces it.
    static constexpr std::chrono::milliseconds replaceInterval { 1000 };

    // `service` null: no notification service was registered; init() fails.
    LocalNotifier(NotificationService* service, Clock& clock, QObject* parent = nullptr);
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

    // Shows a notification of its own without waiting (a traceroute alert); a failure goes to
    // deliveryFailed().
    void post(qint64 id, const QString& title, const QString& body, const QString& payload);
    // Shows the message alert `alertId` as the one notification of `chat`, whose id is that of
    // the first alert since the user last tapped or closed it; its payload is the chat, so a tap
    // opens the chat. Does not wait; a failure goes to deliveryFailed().
    void postToChat(const QString& chat, qint64 alertId, const QString& title, const QString& body);
    // The body of a chat's notification: the newest text, and under it how many more came.
    static QString chatBody(const QString& newest, int more);
    // A request of postToChat() or post() is on its way or waiting.
    bool isDelivering() const;
    // A chat's newer text waits for the end of its notification's rest.
    bool isResting() const;

    bool isInitialised() const { return m_initialised; }

    static QString noServiceText();

Q_SIGNALS:
    // The payload of a tapped notification; never empty.
    void taps(const QString& payload);
    // A notification could not be shown: the error's text. Once per failing spell: the next
    // failure is reported only after a notification got through again.
    void deliveryFailed(const QString& error);

private:
    // One chat's notification while it stands for messages the user has not dealt with.
    struct ChatNotification {
        qint64 id = 0;
        int count = 0; // messages since the user last tapped or closed it
        bool sending = false;
        // The next call starts a notification or a burst: it asks for the sound.
        bool sound = true;
        struct Newest {
            qint64 alertId = 0;
            QString title;
            QString body;
        };
        std::optional<Newest> waiting; // the newest message, not yet handed to the system
        // Runs for replaceInterval after each call; while it runs, newer texts wait.
        TimerPtr rest;
    };

    // Starts the delivery of `chat`'s waiting text unless a call or the rest holds it.
    void sendChat(const QString& chat);
    QCoro::Task<void> deliverChat(QString chat);
    void onRested(const QString& chat);
    QCoro::Task<void> deliver(LocalNotification notification);
    QCoro::Task<void> present(LocalNotification notification);
    // Notes how a delivery ended; the first failure of a spell goes out.
    void noteDelivery(const std::exception_ptr& failure);
    // The user dealt with the notification of `chat`: the next message starts a new one.
    void restartChat(const QString& chat);
    void onDismissed(qint64 id);
    // `wanted` unless another chat's notification uses it.
    qint64 freeId(qint64 wanted, const QString& chat);

    QPointer<NotificationService> m_service;
    Clock& m_clock;
    bool m_initialised = false;
    std::unordered_map<QString, ChatNotification> m_chats;
    int m_delivering = 0;
    bool m_failing = false;
    qint64 m_spareId = qint64(1) << 48;
};

} // namespace korvane
