#pragma once

#include "core/common/local_time.h"
#include "mirror/mirror_message.h"
#include "mirror/mirror_node.h"
#include "mirror/mirror_relay.h"

#include "korvane_app_export.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace korvane {

class AppDatabase;

// Writes what the mirror reports into a node database beside what the radio reports, without
// letting the mirror overwrite the radio's own knowledge: mirror nodes become node rows marked
// on_mirror (radio names, model, signal, battery and preset win), channel messages become message
// rows marked heard_on_mirror (one row per message, whoever heard it first), and relay reports
// raise a message's relay count once per relaying node.
//
// Used on the UI thread; each operation is one job on the database's thread whose statements are
// committed together. A failing statement ends the operation with its error, and the rows written
// before it stay, as they would with one commit per statement. The relay record lives as long as
// the object; a running operation keeps what it needs, so the ingest may be dropped meanwhile.
class KORVANE_APP_EXPORT MirrorIngest {
public:
    static constexpr qint64 broadcastNum = 4294967295;

    explicit MirrorIngest(AppDatabase& db, const LocalTime& localTime = LocalTime::system());
    ~MirrorIngest();

    // Inserts or updates the nodes, in order; nodes without a readable node number are skipped.
    QCoro::Task<void> nodes(QList<MirrorNode> mirrorNodes);
    // Stores channel messages: history (`live` false: the feed's first event and history pages)
    // or one message the feed reports as new (`live` true). Messages without text, channel or
    // readable sender, and those of hidden channels, are skipped.
    QCoro::Task<void> messages(QList<MirrorMessage> mirrorMessages, bool live = false);
    // Counts one relay of the message with the mirror id, once per relaying node.
    QCoro::Task<void> relay(qint64 mirrorMessageId, MirrorRelay relay);

    // The relay node ids counted so far, by mirror message id.
    const QHash<qint64, QSet<QString>>& relaySeen() const;

    // The node number of a mirror node id: one optional leading "!", then exactly eight
    // hexadecimal digits; none for anything else.
    static std::optional<quint32> nodeNumOf(QStringView nodeId);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace korvane
