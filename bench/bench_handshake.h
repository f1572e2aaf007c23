#pragma once

// What a radio sends for its configuration and node database, and the packet router writing such
// messages into a node database the way the radio handler hands them over, in batches.

#include "bench_wait.h"
#include "core/common/error.h"
#include "data/database/app_database.h"
#include "data/mesh/packet_router.h"
#include "data/settings/secure_store.h"

#include "support/fake_node.h"

#include "meshtastic/mesh.pb.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <exception>
#include <vector>

namespace korvane::bench {

// What `node` sends for the configuration and its node database, in the radio's order: the own
// record, firmware, channels and configuration sections, then one NodeInfo per node.
inline QList<meshtastic::FromRadio> handshakeMessages(const test::FakeNode& node)
{
    QList<meshtastic::FromRadio> messages;
    meshtastic::FromRadio m;
    *m.mutable_my_info() = node.myInfo;
    messages << m;
    m.Clear();
    *m.mutable_metadata() = node.metadata;
    messages << m;
    for (const auto& channel : node.channels) {
        m.Clear();
        *m.mutable_channel() = channel;
        messages << m;
    }
    for (const auto& config : node.configs) {
        m.Clear();
        *m.mutable_config() = config;
        messages << m;
    }
    for (const auto& config : node.moduleConfigs) {
        m.Clear();
        *m.mutable_module_config() = config;
        messages << m;
    }
    m.Clear();
    m.set_config_complete_id(69420);
    messages << m;
    for (const auto& info : node.nodes) {
        m.Clear();
        *m.mutable_node_info() = info;
        messages << m;
    }
    m.Clear();
    m.set_config_complete_id(69421);
    messages << m;
    return messages;
}

// The handshake of the standard fake node `ownNum` with `nodes` node records (its own among
// them), each owner with a public key.
inline QList<meshtastic::FromRadio> handshakeMessages(quint32 ownNum, int nodes)
{
    test::FakeNode node = test::FakeNode::standard(ownNum);
    node.addNeighbours(nodes - 1);
    QList<meshtastic::FromRadio> messages = handshakeMessages(node);
    for (meshtastic::FromRadio& message : messages) {
        if (message.has_node_info())
            message.mutable_node_info()->mutable_user()->set_public_key(
                QByteArray(32, char(message.node_info().num())).toStdString());
    }
    return messages;
}

// Routes `messages` into `db` in batches of `batch`, each batch by a fresh PacketRouter and
// awaited before the next; the first failure's text, empty when every message was written.
inline QString routeInBatches(AppDatabase& db, SecureStore& store,
    const QList<meshtastic::FromRadio>& messages, qsizetype batch)
{
    bool done = false;
    QString failure;
    auto all = [](AppDatabase& db, SecureStore& store, const QList<meshtastic::FromRadio>& messages,
                   qsizetype batch, bool& done, QString& failure) -> QCoro::Task<void> {
        for (qsizetype start = 0; start < messages.size() && failure.isEmpty(); start += batch) {
            std::vector<meshtastic::FromRadio> part(messages.begin() + start,
                messages.begin() + std::min(messages.size(), start + batch));
            PacketRouter router(db, store);
            QCoro::Task<PacketRouter::Outcomes> handled = router.handleAll(std::move(part));
            const PacketRouter::Outcomes outcomes = co_await handled;
            for (const std::exception_ptr& outcome : outcomes) {
                if (outcome && failure.isEmpty())
                    failure = errorMessage(outcome);
            }
        }
        done = true;
    };
    QCoro::Task<void> running = all(db, store, messages, batch, done, failure);
    runUntil([&] { return done; });
    return failure;
}

} // namespace korvane::bench
