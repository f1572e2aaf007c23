#pragma once

#include "core/radio/delivery_result.h"
#include "data/mesh/position_fix.h"
#include "korvane_app_export.h"

#include "meshtastic/mesh.pb.h"

#include <QDateTime>
#include <QFuture>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace korvane {

class AppDatabase;

// Lends the computer's geolocation to the own radio: of the fixes it is handed, sends those worth
// sending (the first one, then one after each minimum interval when it moved 50 m or more, and
// one after four intervals whatever it moved) to the own node only, and records each sent fix as
// the own node's point. The radio spreads its position over the mesh by its own settings.
//
// Bound to the radio session through the same three functions as every service that sends for
// the user. Keeps the minimum interval and the last sent fix; a fix whose send the radio refused
// or the link lost leaves the last sent fix as it was. The state is shared with the sends in
// flight, so a send that completes after the sharer was dropped still ends cleanly. UI thread
// only.
class KORVANE_APP_EXPORT PositionSharer {
public:
    using SendPacket = std::function<QFuture<DeliveryResult>(meshtastic::MeshPacket& packet)>;
    // The own node number while the session is ready; none otherwise.
    using OwnNum = std::function<std::optional<quint32>()>;
    using NextId = std::function<quint32()>;

    static constexpr std::chrono::seconds defaultInterval { 900 };
    // A fix this far from the last sent one is a move worth telling.
    static constexpr double minMoveKm = 0.05;

    // `db` is the active node database, watched rather than owned.
    PositionSharer(AppDatabase& db, SendPacket sendPacket, OwnNum ownNum, NextId nextId);

    std::chrono::seconds minInterval() const;
    void setMinInterval(std::chrono::seconds interval);
    // The last fix sent; none before the first.
    std::optional<PositionFix> lastSent() const;

    // Sends the fix to the own node when it is worth sending and, unless the radio refused it or
    // the link was lost, stores it as the own node's point (altitude rounded, NULL without one)
    // and remembers it. True when sent and stored; false, with nothing changed, when not
    // connected, not worth sending, refused or lost. A failing write reaches the caller.
    QCoro::Task<bool> onFix(PositionFix fix);
    // Whether the fix is worth sending after the last sent one.
    bool shouldSend(const PositionFix& fix) const;

    // The position message of a fix: coordinates in 1e-7 degrees and the altitude rounded to
    // whole numbers, the fix time as both time stamps, and the source "external".
    static meshtastic::Position positionOf(const PositionFix& fix);
    // The fix of typed coordinates: each may use a decimal comma; latitude −90 to 90 and
    // longitude −180 to 180, bounds included; a blank altitude is none. None for anything that
    // is not a finite number in range, and for an altitude no position can carry.
    static std::optional<PositionFix> manualFix(const QString& latitude, const QString& longitude,
        const QString& altitude, const QDateTime& time);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace korvane
