#pragma once

#include "data/database/messages_table.h"
#include "data/mesh/alert_settings.h"
#include "data/mesh/message_alert.h"
#include "korvane_app_export.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace korvane {

class AppDatabase;
template <class T> class LiveQuery;

// Watches the messages table of one node database and turns each message stored after start()
// into at most one alert, handed to a callback; showing it is the caller's business.
//
// Rows are examined once each, in id order, in batches of batchSize: the last seen id moves to a
// row before the row is checked, so a row whose check fails or yields nothing (no radio, muted
// sender) is never examined again, and rows already stored at start() never alert. One drain runs
// at a time; changes that arrive during it are picked up by its own loop, which ends only on an
// empty batch. A row whose stored values cannot be read (a time that is not ISO-8601, a delivery
// state of a newer version) costs only its own alert: rowSkipped() names it and the drain goes
// on. A failure of a check or of a batch read ends the drain (failed() carries its text) and the
// next change of the table resumes after the failed row. The watcher only reads; journaling what
// it reports is the caller's business.
//
// UI thread only. The database is watched, not owned; the state is shared with a drain in flight,
// so a drain outliving dispose() or the watcher stops at its next step without calling back.
class KORVANE_APP_EXPORT AlertWatcher : public QObject {
    Q_OBJECT

public:
    // The own node number while the radio session is ready; none otherwise.
    using OwnNum = std::function<std::optional<quint32>()>;
    using SettingsSource = std::function<AlertSettings()>;
    // Whether the user is in front of the chat with this id: its screen shown in a window that
    // is active and not covered. Its alerts are quiet (MessageAlert::quiet).
    using ChatOpen = std::function<bool(const QString& chatId)>;
    using AlertSink = std::function<void(const MessageAlert& alert)>;
    // Whether the message word filter hides `text` in the chat `chatId`.
    using TextHidden = std::function<bool(const QString& chatId, const QString& text)>;
    // Whether the user saw the message row `messageId` on a screen of the chat `chatId`.
    using Seen = std::function<bool(const QString& chatId, qint64 messageId)>;

    static constexpr int batchSize = 50;
    // A message received longer ago than this raises no alert.
    static constexpr std::chrono::seconds maxAge { 600 };

    AlertWatcher(AppDatabase& db, OwnNum ownNum, SettingsSource settings, ChatOpen chatOpen,
        AlertSink onAlert, TextHidden textHidden, QObject* parent = nullptr);
    ~AlertWatcher() override;

    // The setting that mutes node `num` ("node.mute." and the number): "true" mutes it.
    static QString nodeMutedKey(quint32 num);

    // A message the user already saw on its chat's screen raises no alert: a chat in front of
    // the user reads its texts as they come, and a check that runs after the user has left it
    // again would otherwise alert a text they saw.
    void setSeen(Seen seen);

    // Takes the largest message id stored now as the last seen one, then follows the table.
    // Raises when that first read fails; does nothing when started or disposed before.
    QCoro::Task<void> start();
    // Stops following the table; a drain in flight stops at its next step.
    void dispose();
    // The alert that `message` raises now, or none. Database failures reach the caller.
    QCoro::Task<std::optional<MessageAlert>> check(Message message);

    // The id of the last row examined (or of the newest row at start()).
    qint64 lastSeenId() const;
    bool isDraining() const;

Q_SIGNALS:
    // A drain read a batch of `rows` rows (0 for the empty batch that ends it).
    void batchRead(int rows);
    // A drain, or the query that starts drains, failed with this text.
    void failed(const QString& message);
    // The message row `id` raised no alert because a row could not be read (`message` says why).
    void rowSkipped(qint64 id, const QString& message);

private:
    struct State;
    using StatePtr = std::shared_ptr<State>;

    static QCoro::Task<void> _run(StatePtr state);
    static QCoro::Task<void> _drain(StatePtr state);
    static QCoro::Task<std::optional<MessageAlert>> _check(StatePtr state, Message message);

    StatePtr m_state;
    std::unique_ptr<LiveQuery<qint64>> m_maxId;
};

} // namespace korvane
