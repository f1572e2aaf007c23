#pragma once

#include "app/async_value.h"
#include "app/provider_subscription.h"
#include "data/mesh/message_alert.h"
#include "korvane_app_export.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <optional>

namespace korvane {

class LocalNotifier;
class ProviderContainer;

// Keeps the chat notifications of one node database in step with what the user has read there.
// The message alerts of that database go to the notifier through post(), with the chat's read
// mark of the moment; for every chat of that database whose notification stands it follows the
// chat's read marker (feedReadProvider) and hands each mark to the notifier, which takes the read
// texts out of the notification's count and withdraws it with the last of them.
//
// One per node database in use (each build of the alert wiring has its own): a mark counts only
// while its database is the one in use, so another radio's read state of a chat with the same id
// never touches these notifications. Those of a database no longer in use stand until the user
// taps or closes them, or until that database is in use again and its new follower takes them up
// (start()). UI thread; the notifier is shared with the application, the container not owned.
class KORVANE_APP_EXPORT NotificationReadFollower : public QObject {
    Q_OBJECT

public:
    // `source`: the path of the node database whose alerts and marks this follower handles.
    NotificationReadFollower(ProviderContainer& container, std::shared_ptr<LocalNotifier> notifier,
        QString source, QObject* parent = nullptr);
    ~NotificationReadFollower() override;

    // Follows the chats of the database whose notifications stand from before (its radio
    // connected again), and hands their marks to the notifier at once.
    void start();
    // Shows `alert` as its chat's notification and follows the chat's read state.
    void post(const MessageAlert& alert);
    // Stops following; later calls do nothing.
    void dispose();

private:
    using Mark = AsyncValue<std::optional<QDateTime>>;

    void follow(const QString& chat);
    void onMark(const QString& chat, const Mark& mark);
    // The chat's mark now, when known and this database is the one in use.
    std::optional<QDateTime> markOf(const QString& chat) const;
    bool inUse() const;

    QPointer<ProviderContainer> m_container;
    std::shared_ptr<LocalNotifier> m_notifier;
    QString m_source;
    std::map<QString, ProviderSubscription> m_marks;
    bool m_disposed = false;
};

} // namespace korvane
