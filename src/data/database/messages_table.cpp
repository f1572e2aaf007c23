/*
 * Connects the stored row, the partial row and the column descriptions of `messages` through one
 * compile-time list of bindings. Reading, writing, hashing, text and JSON output and the checks on
 * partial rows all hand that list to the shared mapping helpers, so they work from the same set of
 * columns. Apart from the list, only the insert forms name slots by hand, for the five values an
 * insert requires.
 */
#include "data/database/messages_table.h"

#include "data/database/table_mapping.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // Each entry ties a column description to its member in the full row and its slot in the
    // partial one. A new column needs an entry here besides its three declarations: equality
    // compares `Fields` directly, so a member left out would still count in comparisons but not
    // reach the helpers that read, write and hash.
    constexpr auto messagesBindings = [] {
        using F = Message::Fields;
        using C = MessagesCompanion;
        using T = MessagesTable;
        return std::make_tuple(mapping::field<&T::id>(&F::id, &C::id),
            mapping::field<&T::packetId>(&F::packetId, &C::packetId),
            mapping::field<&T::fromNum>(&F::fromNum, &C::fromNum),
            mapping::field<&T::toNum>(&F::toNum, &C::toNum),
            mapping::field<&T::channel>(&F::channel, &C::channel),
            mapping::field<&T::channelKey>(&F::channelKey, &C::channelKey),
            mapping::field<&T::body>(&F::body, &C::body),
            mapping::field<&T::rxTime>(&F::rxTime, &C::rxTime),
            mapping::field<&T::isOutgoing>(&F::isOutgoing, &C::isOutgoing),
            mapping::field<&T::replyId>(&F::replyId, &C::replyId),
            mapping::field<&T::emoji>(&F::emoji, &C::emoji),
            mapping::field<&T::rxSnr>(&F::rxSnr, &C::rxSnr),
            mapping::field<&T::rxRssi>(&F::rxRssi, &C::rxRssi),
            mapping::field<&T::hopStart>(&F::hopStart, &C::hopStart),
            mapping::field<&T::hopLimit>(&F::hopLimit, &C::hopLimit),
            mapping::field<&T::viaMqtt>(&F::viaMqtt, &C::viaMqtt),
            mapping::field<&T::pkiEncrypted>(&F::pkiEncrypted, &C::pkiEncrypted),
            mapping::field<&T::xeddsaSigned>(&F::xeddsaSigned, &C::xeddsaSigned),
            mapping::field<&T::ackProof>(&F::ackProof, &C::ackProof),
            mapping::field<&T::ackState>(&F::ackState, &C::ackState),
            mapping::field<&T::ackError>(&F::ackError, &C::ackError),
            mapping::field<&T::heardOnRadio>(&F::heardOnRadio, &C::heardOnRadio),
            mapping::field<&T::heardOnMirror>(&F::heardOnMirror, &C::heardOnMirror),
            mapping::field<&T::mirrorId>(&F::mirrorId, &C::mirrorId),
            mapping::field<&T::relayCount>(&F::relayCount, &C::relayCount),
            mapping::field<&T::isBot>(&F::isBot, &C::isBot));
    }();

} // namespace

QList<std::pair<QString, SqlValue>> Message::toColumns() const
{
    return mapping::rowColumns(messagesBindings, m_fields);
}

QString Message::toString() const
{
    return mapping::rowText(u"Message"_s, messagesBindings, m_fields);
}

QByteArray Message::toJson() const { return mapping::rowJson(messagesBindings, m_fields); }

size_t qHash(const Message& row, size_t seed)
{
    return mapping::hashFields(messagesBindings, row.fields(), seed);
}

MessagesCompanion MessagesCompanion::insert(
    qint64 packetId, qint64 fromNum, qint64 toNum, QString body, QDateTime rxTime)
{
    return insert(std::move(packetId), std::move(fromNum), std::move(toNum), std::move(body),
        std::move(rxTime), MessagesCompanion {});
}

// The five required values overwrite whatever `others` holds in those slots; its remaining slots
// pass through untouched, so an `id` given there stays given.
MessagesCompanion MessagesCompanion::insert(qint64 packetId, qint64 fromNum, qint64 toNum,
    QString body, QDateTime rxTime, MessagesCompanion others)
{
    others.packetId = std::move(packetId);
    others.fromNum = std::move(fromNum);
    others.toNum = std::move(toNum);
    others.body = std::move(body);
    others.rxTime = std::move(rxTime);
    return others;
}

MessagesCompanion MessagesCompanion::custom(MessagesCompanion expressions)
{
    mapping::requireExpressions(messagesBindings, expressions);
    return expressions;
}

MessagesCompanion MessagesCompanion::copyWith(const MessagesCompanion& changes) const
{
    return mapping::copySlots(messagesBindings, *this, changes);
}

ColumnWrites MessagesCompanion::toColumns() const
{
    return mapping::slotWrites(messagesBindings, *this);
}

QString MessagesCompanion::toString() const
{
    return mapping::companionText(u"MessagesCompanion"_s, messagesBindings, *this);
}

const TableInfo& MessagesTable::info()
{
    // Built once, on the first call, then shared by reference. The last argument names the pair
    // that is unique together: packet_id 7 may occur with from_num 1 and again with from_num 2.
    // The unique `mirror_id` is declared in its own column description instead.
    static const TableInfo table = mapping::tableInfo(
        messagesBindings, u"messages"_s, { u"id"_s }, { { u"packet_id"_s, u"from_num"_s } });
    return table;
}

MessagesTable MessagesTable::createAlias(QString alias) const
{
    // Starts from a plain table, so aliasing an alias replaces the name, and an empty alias falls
    // back to the SQL name.
    MessagesTable aliased;
    aliased.m_alias = std::move(alias);
    return aliased;
}

Message MessagesTable::map(const ResultRow& row, QStringView tablePrefix) const
{
    // The table's own alias is not consulted here: a caller whose result columns carry it must
    // pass it as `tablePrefix`.
    return Message(mapping::readFields<Message::Fields>(messagesBindings, row, tablePrefix));
}

void MessagesTable::validateIntegrity(const MessagesCompanion& row, bool isInserting) const
{
    mapping::validateSlots(messagesBindings, info(), row, isInserting);
}

} // namespace korvane
