#pragma once

#include "core/radio/delivery_result.h"
#include "korvane_app_export.h"

#include "meshtastic/admin.pb.h"
#include "meshtastic/mesh.pb.h"

#include <QFuture>
#include <QList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace korvane {

class PrivateKeyVault;

// The one writer of the own radio's configuration: wraps an admin message into a packet to the
// own node (acknowledgement wanted, reliable priority, port ADMIN_APP), hands it to the radio
// session's send queue and turns the delivery into true (acknowledged, or taken by the radio just
// before the link dropped), false (not acknowledged in time, or refused by the radio's queue) or
// a SaveError with the user's text.
//
// Bound to the radio session through three plain functions (its sendPacket, the own node number
// while the session is ready, the send queue's nextId), plus the vault that keeps the private key
// of a written security section out of the configuration cache. A cheap value: copies share the
// bindings, and every operation keeps its own copy, so an operation in flight never depends on
// the object it was started from. UI thread only; several sends may be in flight at once, the
// send queue puts them on the link one by one.
class KORVANE_APP_EXPORT AdminSettings {
public:
    using SendPacket = std::function<QFuture<DeliveryResult>(meshtastic::MeshPacket& packet)>;
    // The own node number while the session is ready; none otherwise.
    using OwnNum = std::function<std::optional<quint32>()>;
    using NextId = std::function<quint32()>;

    AdminSettings(SendPacket sendPacket, OwnNum ownNum, NextId nextId,
        std::shared_ptr<PrivateKeyVault> keyVault = {});

    std::optional<quint32> ownNum() const;
    // Null when the writer was built without one (then security sections cannot be saved).
    const std::shared_ptr<PrivateKeyVault>& keyVault() const;

    // Sends one admin message; `response` asks the radio to answer (get requests). Raises
    // SaveError "Нет соединения с нодой" without an own node number, and sends nothing then.
    QCoro::Task<bool> send(meshtastic::AdminMessage message, bool response = false) const;

    // The messages inside the radio's edit-settings transaction: begin, each message in order,
    // commit; the commit's result. Stops with false at the first result that is not true (and
    // with the failure at the first SaveError), without sending the rest or the commit.
    QCoro::Task<bool> transaction(QList<meshtastic::AdminMessage> messages) const;

private:
    struct Bindings;
    std::shared_ptr<const Bindings> m_bindings;
};

} // namespace korvane
