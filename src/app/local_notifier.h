#pragma once

#include "core/async/clock.h"
#include "core/platform/notification_service.h"
#include "data/mesh/message_alert.h"
#include "korvane_app_export.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <map>
#include <optional>
#include <utility>

namespace korvane {

// The application's side of system notifications: prepares the host's notification service
// once, shows alerts with sound, and hands every tapped notification's payload to taps(). A
// payload that reaches taps() while nobody is connected is lost, except the one of the
// notification that started this run, which goes out one event-loop step after init(), so that
// whoever connects right after init() still gets it.
//
// Message alerts go to their chat's one notification (postToChat), per node database: a chat id
// names another conversation on each radio. The notification stands for the chat's alerts the
// user has not dealt with: it shows the newest text and how many more of them are unread, and
// sounds once, when it first gets through; the texts that follow replace it quietly, as do the
// quiet alerts of a chat the user is in front of, which start no notification of their own. It
// stands until the user reads its texts in the window (readChat: read texts leave its count, which
// is shown again, and with the last of them it is withdrawn), taps it or closes it; the chat's
// next alert then starts a new notification, with sound and a fresh count. A tapped notification
// is taken off the screen (a server may keep it after its action), and so is one the user ended
// while a replacement was on its way, which would put it back. After each call the chat's
// notification rests for replaceInterval, and what comes meanwhile waits as the newest text only,
// shown when the interval ends (so the last text of a burst always comes, and a server that
// flashes on every replacement does so at most once a second per chat). Per chat at most one
// request (a show or a withdrawal) is on its way to the system, so a slow or missing notification
// server never piles up requests, and a withdrawal never overtakes the show it takes away. A
// failed delivery goes out on deliveryFailed() once, until a request gets through again. UI
// thread; the interval runs on the injected clock; the service is not owned.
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
    // Shows `alert` of the node database `source` as the one notification of its chat there,
    // whose id is that of the chat's first alert since its notification last stood; its payload
    // is the chat, so a tap opens the chat. `markThen` is the chat's read mark as the alert came
    // (invalid when none is known). A quiet alert only joins the count of the notification that
    // stands or of the next one, unless the mark has passed it already. Does not wait; a failure
    // goes to deliveryFailed().
    void postToChat(
        const QString& source, const MessageAlert& alert, const QDateTime& markThen = {});
    // The chat `chat` of `source` is read up to `mark`: an alert whose text was received at or
    // before it no longer counts, unless the mark has not moved since the alert came (a text of
    // the mark's own second that came after the reader had left), and a notification left with
    // none is withdrawn (chatEnded()); one left with fewer is shown again with its count.
    void readChat(const QString& source, const QString& chat, const QDateTime& mark);
    // The chats of `source` whose notification stands for texts the user has not dealt with, or
    // whose quiet alerts wait for the next one.
    QStringList standingChats(const QString& source) const;
    // The body of a chat's notification: the newest text, and under it how many more came.
    static QString chatBody(const QString& newest, int more);
    // A request of postToChat(), readChat() or post() is on its way or waiting.
    bool isDelivering() const;
    // A chat's newer text waits for the end of its notification's rest.
    bool isResting() const;

    bool isInitialised() const { return m_initialised; }

    static QString noServiceText();

Q_SIGNALS:
    // The payload of a tapped notification; never empty.
    void taps(const QString& payload);
    // A notification could not be shown or withdrawn: the error's text. Once per failing spell:
    // the next failure is reported only after a request got through again.
    void deliveryFailed(const QString& error);
    // The notification of `chat` in `source` no longer stands, and no newer one yet: the user
    // read its texts, tapped it or closed it.
    void chatEnded(const QString& source, const QString& chat);

private:
    // The node database's path and the chat id.
    using ChatKey = std::pair<QString, QString>;

    // One chat's notification while it stands for messages the user has not dealt with.
    struct ChatNotification {
        struct Alert {
            qint64 id = 0;
            QDateTime received;
            QDateTime markThen;
            QString title;
            QString body;
            bool quiet = false;
        };
        struct Newest {
            qint64 alertId = 0;
            QString title;
            QString body;
            bool quiet = false;
        };

        qint64 id = 0;
        // The unread alerts it stands for, in the order they came; none once the user has dealt
        // with it.
        QList<Alert> alerts;
        bool sending = false;
        // Asked for until a call with sound got through since the notification started.
        bool sound = true;
        // A call for `id` was made: withdrawing it has something to take away.
        bool presented = false;
        // Moves at every start of a notification, so that a call ending after it knows that its
        // notification is gone.
        quint64 generation = 0;
        std::optional<Newest> waiting; // the newest message, not yet handed to the system
        // The newest message of the show on its way to the system.
        std::optional<Newest> onItsWay;
        // The alert whose text the last show that got through had as its newest.
        qint64 shownAlertId = 0;
        // Runs for replaceInterval after each call; while it runs, newer texts wait.
        TimerPtr rest;
        // Ids of notifications withdrawn, taken away after the call on its way, before any other.
        QList<qint64> withdrawals;
    };

    // Starts the chat's next request unless one is on its way or the rest holds its text.
    void sendChat(const ChatKey& key);
    QCoro::Task<void> deliverChat(ChatKey key);
    void onRested(const ChatKey& key);
    // Shows the notification; true when the system took it.
    QCoro::Task<bool> deliver(LocalNotification notification);
    QCoro::Task<void> present(LocalNotification notification);
    QCoro::Task<void> takeAway(qint64 id);
    // Notes how a request ended; the first failure of a spell goes out.
    void noteDelivery(const std::exception_ptr& failure);
    // The chat's next alert starts a notification with the id `alertId` (unless another chat's
    // notification has it).
    void begin(const ChatKey& key, ChatNotification& entry, qint64 alertId);
    // The user dealt with the notification of `key` by a tap or by closing it.
    void restartChat(const ChatKey& key, bool tapped);
    // The user read every text of the notification of `key`: it is taken away.
    void withdrawChat(const ChatKey& key);
    // Drops the entry of `key` once it stands for nothing and has nothing on its way.
    void tidy(const ChatKey& key);
    void onTapped(qint64 id, const QString& payload);
    void onDismissed(qint64 id);
    // `wanted` unless another chat's notification uses it or a withdrawal waits for it.
    qint64 freeId(qint64 wanted, const ChatKey& key);

    QPointer<NotificationService> m_service;
    Clock& m_clock;
    bool m_initialised = false;
    std::map<ChatKey, ChatNotification> m_chats;
    int m_delivering = 0;
    bool m_failing = false;
    qint64 m_spareId = qint64(1) << 48;
};

} // namespace korvane
