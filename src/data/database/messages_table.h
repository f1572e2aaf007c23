#pragma once

#include "data/database/ack_state.h"
#include "data/database/column_info.h"
#include "data/database/column_slot.h"
#include "data/database/column_write.h"
#include "data/database/result_row.h"
#include "data/database/sql_value.h"
#include "data/database/table_info.h"
#include "korvane_app_export.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace korvane {

// One row of `messages`: a text message received, sent or reported by the mirror service. An
// immutable value: equal when every field is equal, byte arrays compared by content.
class KORVANE_APP_EXPORT Message {
public:
    // The fields in column order; rows are built from them.
    struct Fields {
        qint64 id = 0;
        qint64 packetId = 0;
        qint64 fromNum = 0;
        qint64 toNum = 0;
        std::optional<qint64> channel {};
        QString channelKey {};
        QString body {};
        QDateTime rxTime {};
        bool isOutgoing = false;
        std::optional<qint64> replyId {};
        qint64 emoji = 0;
        std::optional<double> rxSnr {};
        std::optional<qint64> rxRssi {};
        std::optional<qint64> hopStart {};
        std::optional<qint64> hopLimit {};
        bool viaMqtt = false;
        bool pkiEncrypted = false;
        bool xeddsaSigned = false;
        std::optional<qint64> ackProof {};
        AckState ackState = AckState::none;
        std::optional<qint64> ackError {};
        bool heardOnRadio = false;
        bool heardOnMirror = false;
        std::optional<qint64> mirrorId {};
        qint64 relayCount = 0;
        bool isBot = false;

        bool operator==(const Fields&) const = default;
    };

    Message() = default;
    explicit Message(Fields fields)
        : m_fields(std::move(fields))
    {
    }

    qint64 id() const { return m_fields.id; }
    qint64 packetId() const { return m_fields.packetId; }
    qint64 fromNum() const { return m_fields.fromNum; }
    qint64 toNum() const { return m_fields.toNum; }
    const std::optional<qint64>& channel() const { return m_fields.channel; }
    const QString& channelKey() const { return m_fields.channelKey; }
    const QString& body() const { return m_fields.body; }
    const QDateTime& rxTime() const { return m_fields.rxTime; }
    bool isOutgoing() const { return m_fields.isOutgoing; }
    const std::optional<qint64>& replyId() const { return m_fields.replyId; }
    qint64 emoji() const { return m_fields.emoji; }
    const std::optional<double>& rxSnr() const { return m_fields.rxSnr; }
    const std::optional<qint64>& rxRssi() const { return m_fields.rxRssi; }
    const std::optional<qint64>& hopStart() const { return m_fields.hopStart; }
    const std::optional<qint64>& hopLimit() const { return m_fields.hopLimit; }
    bool viaMqtt() const { return m_fields.viaMqtt; }
    bool pkiEncrypted() const { return m_fields.pkiEncrypted; }
    bool xeddsaSigned() const { return m_fields.xeddsaSigned; }
    const std::optional<qint64>& ackProof() const { return m_fields.ackProof; }
    AckState ackState() const { return m_fields.ackState; }
    const std::optional<qint64>& ackError() const { return m_fields.ackError; }
    bool heardOnRadio() const { return m_fields.heardOnRadio; }
    bool heardOnMirror() const { return m_fields.heardOnMirror; }
    const std::optional<qint64>& mirrorId() const { return m_fields.mirrorId; }
    qint64 relayCount() const { return m_fields.relayCount; }
    bool isBot() const { return m_fields.isBot; }
    const Fields& fields() const { return m_fields; }

    // Stored values keyed by SQL column name: NOT NULL columns always, nullable ones when set.
    QList<std::pair<QString, SqlValue>> toColumns() const;
    // Diagnostic text: "Message(field: value, ...)".
    QString toString() const;
    // A JSON object keyed by field name, in column order.
    QByteArray toJson() const;

    bool operator==(const Message&) const = default;

private:
    Fields m_fields;
};

KORVANE_APP_EXPORT size_t qHash(const Message& row, size_t seed = 0);

// Partial row of `messages`. `id` is left to SQLite (AUTOINCREMENT: never reused). Each slot is
// absent or given; writing the partial row writes exactly its given columns.
struct KORVANE_APP_EXPORT MessagesCompanion {
    ColumnSlot<qint64> id {};
    ColumnSlot<qint64> packetId {};
    ColumnSlot<qint64> fromNum {};
    ColumnSlot<qint64> toNum {};
    ColumnSlot<std::optional<qint64>> channel {};
    ColumnSlot<QString> channelKey {};
    ColumnSlot<QString> body {};
    ColumnSlot<QDateTime> rxTime {};
    ColumnSlot<bool> isOutgoing {};
    ColumnSlot<std::optional<qint64>> replyId {};
    ColumnSlot<qint64> emoji {};
    ColumnSlot<std::optional<double>> rxSnr {};
    ColumnSlot<std::optional<qint64>> rxRssi {};
    ColumnSlot<std::optional<qint64>> hopStart {};
    ColumnSlot<std::optional<qint64>> hopLimit {};
    ColumnSlot<bool> viaMqtt {};
    ColumnSlot<bool> pkiEncrypted {};
    ColumnSlot<bool> xeddsaSigned {};
    ColumnSlot<std::optional<qint64>> ackProof {};
    ColumnSlot<AckState> ackState {};
    ColumnSlot<std::optional<qint64>> ackError {};
    ColumnSlot<bool> heardOnRadio {};
    ColumnSlot<bool> heardOnMirror {};
    ColumnSlot<std::optional<qint64>> mirrorId {};
    ColumnSlot<qint64> relayCount {};
    ColumnSlot<bool> isBot {};

    // The insert form: the required columns, and optionally others given in `others`.
    static MessagesCompanion insert(
        qint64 packetId, qint64 fromNum, qint64 toNum, QString body, QDateTime rxTime);
    static MessagesCompanion insert(qint64 packetId, qint64 fromNum, qint64 toNum, QString body,
        QDateTime rxTime, MessagesCompanion others);
    // A partial row whose given slots are expressions, for the update clause of an upsert.
    static MessagesCompanion custom(MessagesCompanion expressions);
    // A copy with the slots given in `changes` replaced; the others keep their state.
    MessagesCompanion copyWith(const MessagesCompanion& changes) const;
    // The given columns in stored form, in column order.
    ColumnWrites toColumns() const;
    QString toString() const;
};

// The `messages` table: 26 columns, `id` PRIMARY KEY AUTOINCREMENT, unique (`packet_id`,
// `from_num`) and unique `mirror_id`. Describes the columns, reads rows and checks partial rows
// before they are written.
class KORVANE_APP_EXPORT MessagesTable {
public:
    using Row = Message;
    using Companion = MessagesCompanion;

    static constexpr ColumnInfo id { .table = "messages",
        .name = "id",
        .field = "id",
        .kind = ValueKind::Integer,
        .constraint = ColumnConstraint::PrimaryKeyAutoIncrement };
    static constexpr ColumnInfo packetId {
        .table = "messages", .name = "packet_id", .field = "packetId", .kind = ValueKind::Integer
    };
    static constexpr ColumnInfo fromNum {
        .table = "messages", .name = "from_num", .field = "fromNum", .kind = ValueKind::Integer
    };
    static constexpr ColumnInfo toNum {
        .table = "messages", .name = "to_num", .field = "toNum", .kind = ValueKind::Integer
    };
    static constexpr ColumnInfo channel { .table = "messages",
        .name = "channel",
        .field = "channel",
        .kind = ValueKind::Integer,
        .nullable = true };
    static constexpr ColumnInfo channelKey { .table = "messages",
        .name = "channel_key",
        .field = "channelKey",
        .kind = ValueKind::Text,
        .defaultValue = SqlDefault::ofText("") };
    static constexpr ColumnInfo body {
        .table = "messages", .name = "body", .field = "body", .kind = ValueKind::Text
    };
    static constexpr ColumnInfo rxTime {
        .table = "messages", .name = "rx_time", .field = "rxTime", .kind = ValueKind::DateTime
    };
    static constexpr ColumnInfo isOutgoing { .table = "messages",
        .name = "is_outgoing",
        .field = "isOutgoing",
        .kind = ValueKind::Boolean,
        .defaultValue = SqlDefault::ofInteger(0) };
    static constexpr ColumnInfo replyId { .table = "messages",
        .name = "reply_id",
        .field = "replyId",
        .kind = ValueKind::Integer,
        .nullable = true };
    static constexpr ColumnInfo emoji { .table = "messages",
        .name = "emoji",
        .field = "emoji",
        .kind = ValueKind::Integer,
        .defaultValue = SqlDefault::ofInteger(0) };
    static constexpr ColumnInfo rxSnr { .table = "messages",
        .name = "rx_snr",
        .field = "rxSnr",
        .kind = ValueKind::Real,
        .nullable = true };
    static constexpr ColumnInfo rxRssi { .table = "messages",
        .name = "rx_rssi",
        .field = "rxRssi",
        .kind = ValueKind::Integer,
        .nullable = true };
    static constexpr ColumnInfo hopStart { .table = "messages",
        .name = "hop_start",
        .field = "hopStart",
        .kind = ValueKind::Integer,
        .nullable = true };
    static constexpr ColumnInfo hopLimit { .table = "messages",
        .name = "hop_limit",
        .field = "hopLimit",
        .kind = ValueKind::Integer,
        .nullable = true };
    static constexpr ColumnInfo viaMqtt { .table = "messages",
        .name = "via_mqtt",
        .field = "viaMqtt",
        .kind = ValueKind::Boolean,
        .defaultValue = SqlDefault::ofInteger(0) };
    static constexpr ColumnInfo pkiEncrypted { .table = "messages",
        .name = "pki_encrypted",
        .field = "pkiEncrypted",
        .kind = ValueKind::Boolean,
        .defaultValue = SqlDefault::ofInteger(0) };
    static constexpr ColumnInfo xeddsaSigned { .table = "messages",
        .name = "xeddsa_signed",
        .field = "xeddsaSigned",
        .kind = ValueKind::Boolean,
        .defaultValue = SqlDefault::ofInteger(0),
        .sinceVersion = 6 };
    static constexpr ColumnInfo ackProof { .table = "messages",
        .name = "ack_proof",
        .field = "ackProof",
        .kind = ValueKind::Integer,
        .nullable = true,
        .sinceVersion = 6 };
    static constexpr ColumnInfo ackState { .table = "messages",
        .name = "ack_state",
        .field = "ackState",
        .kind = ValueKind::Integer,
        .defaultValue = SqlDefault::ofInteger(0) };
    static constexpr ColumnInfo ackError { .table = "messages",
        .name = "ack_error",
        .field = "ackError",
        .kind = ValueKind::Integer,
        .nullable = true };
    static constexpr ColumnInfo heardOnRadio { .table = "messages",
        .name = "heard_on_radio",
        .field = "heardOnRadio",
        .kind = ValueKind::Boolean,
        .defaultValue = SqlDefault::ofInteger(0) };
    static constexpr ColumnInfo heardOnMirror { .table = "messages",
        .name = "heard_on_mirror",
        .field = "heardOnMirror",
        .kind = ValueKind::Boolean,
        .defaultValue = SqlDefault::ofInteger(0) };
    static constexpr ColumnInfo mirrorId { .table = "messages",
        .name = "mirror_id",
        .field = "mirrorId",
        .kind = ValueKind::Integer,
        .nullable = true,
        .constraint = ColumnConstraint::Unique };
    static constexpr ColumnInfo relayCount { .table = "messages",
        .name = "relay_count",
        .field = "relayCount",
        .kind = ValueKind::Integer,
        .defaultValue = SqlDefault::ofInteger(0) };
    static constexpr ColumnInfo isBot { .table = "messages",
        .name = "is_bot",
        .field = "isBot",
        .kind = ValueKind::Boolean,
        .defaultValue = SqlDefault::ofInteger(0) };

    MessagesTable() = default;

    static const TableInfo& info();
    const QString& actualTableName() const { return info().name(); }
    // The name under which queries address the table: its alias, else its SQL name.
    const QString& aliasedName() const { return m_alias.isEmpty() ? info().name() : m_alias; }
    // The same table addressed under another name (for example "excluded").
    MessagesTable createAlias(QString alias) const;

    // Reads one result row by column name ("prefix.column" when a prefix is given); fails
    // with RowReadError when a value cannot be read.
    Message map(const ResultRow& row, QStringView tablePrefix = {}) const;
    // Refuses (RowValidationError) a NULL given to a NOT NULL column and, on insert, a
    // missing required column.
    void validateIntegrity(const MessagesCompanion& row, bool isInserting) const;

private:
    QString m_alias;
};

} // namespace korvane
