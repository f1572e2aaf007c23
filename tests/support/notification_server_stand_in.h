#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

namespace korvane::test {

// A desktop notification server for tests: owns org.freedesktop.Notifications on the bus it is
// registered on, records every Notify and CloseNotification call, hands out ids from 1, and emits
// ActionInvoked and NotificationClosed when the test says so (an action leaves the notification
// open, as for a resident one). CloseNotification closes an open notification (reason 3) and
// answers a closed or unknown id with an error, as desktop servers do; a Notify that replaces a
// notification closed meanwhile shows it again under its id. With `holdingReplacements` set, a
// Notify that replaces a notification waits, unanswered and not shown yet, until releaseHeld(), so
// that a test can have the user act while a replacement is on its way.
// With `refusing` set it answers Notify with an error (as a server that limits how many
// notifications it takes), recording nothing.
class NotificationServerStandIn final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call {
        QString appName;
        uint replacesId = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
        uint id = 0; // what the server answered
    };

    explicit NotificationServerStandIn(
        QStringList capabilities = { QStringLiteral("actions"), QStringLiteral("body") });

    // Exports the object and takes the server's name; false when either fails.
    bool registerOn(QDBusConnection bus);

    QList<Call> calls;
    // The ids CloseNotification was called with, in order.
    QList<uint> closeCalls;
    // The id the last Notify returned.
    uint lastId = 0;
    bool refusing = false;
    // Notify calls answered with an error.
    int refused = 0;
    bool holdingReplacements = false;

    void invokeAction(uint id, const QString& actionKey);
    void close(uint id, uint reason = 2);
    // The ids of the notifications on the screen now.
    QSet<uint> openIds() const { return m_open; }
    // The replacements held, not answered yet.
    qsizetype heldCount() const { return m_held.size(); }
    // Shows the held replacements and answers them, in the order they came.
    void releaseHeld();

public Q_SLOTS:
    uint Notify(const QString& appName, uint replacesId, const QString& icon,
        const QString& summary, const QString& body, const QStringList& actions,
        const QVariantMap& hints, int timeout);
    QStringList GetCapabilities();
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);
    void CloseNotification(uint id);

Q_SIGNALS:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    struct Held {
        QDBusMessage message;
        QDBusConnection bus;
        Call call;
    };

    // Shows `call` and notes it; the id it has on the server.
    uint take(Call call);

    QStringList m_capabilities;
    QList<Held> m_held;
    uint m_nextId = 1;
    QSet<uint> m_open;
};

} // namespace korvane::test
