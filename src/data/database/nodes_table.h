/*
 * Describes the `nodes` table in three matching shapes: a full row, a partial row for writing, and
 * the table with its column constants. Data comes in through NodesTable::map, which turns a result
 * row into a Node, and goes out through a NodesCompanion, which validateIntegrity checks before
 * its toColumns yields the values to write. The same 40 names run through Node::Fields, the
 * getters, the companion's slots and the ColumnInfo constants, so a new or changed column has to
 * be carried through all four. The only state a NodesTable object holds is its alias.
 */
#pragma once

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

// One row of `nodes`: a mesh node learnt of through the radio or the mirror service, keyed by its
// node number (0 to 4294967295). An immutable value: equal when every field is equal, byte arrays
// compared by content.
class KORVANE_APP_EXPORT Node {
public:
    // The fields in column order; rows are built from them.
    struct Fields {
        // Held in 64 bits because the largest node number, 4294967295, does not fit a signed
        // 32-bit integer, which ends at 2147483647.
        qint64 num = 0;
        QString userId {};
        QString longName {};
        QString shortName {};
        // The 0 here and on `role` repeats the SQL default of the two columns, so an untouched
        // Fields agrees with a row inserted without them.
        qint64 hwModel = 0;
        qint64 role = 0;
        // Nullable columns are optionals, which keeps "not known" apart from a real value: an
        // empty optional and an optional holding an empty byte array compare unequal.
        std::optional<QByteArray> publicKey {};
        std::optional<QByteArray> newPublicKey {};
        std::optional<QDateTime> firstHeard {};
        std::optional<QString> firmwareVersion {};
        bool isUnmessagable = false;
        bool hasXeddsaSigned = false;
        std::optional<QDateTime> lastHeard {};
        // A reading of 0.0 is an ordinary value, so callers must test for presence and not for
        // zero. The same goes for hopsAway, the coordinates and the other optional numbers below.
        std::optional<double> snr {};
        std::optional<qint64> hopsAway {};
        bool viaMqtt = false;
        bool isFavorite = false;
        bool isIgnored = false;
        // The plain, mirror, mirrorGood and radioGood coordinates are four separate pairs, so
        // setting one leaves the others as they were. Each half is its own optional: the type
        // allows a latitude without a longitude, and a reader has to check both.
        std::optional<double> latitude {};
        std::optional<double> longitude {};
        std::optional<double> mirrorLat {};
        std::optional<double> mirrorLon {};
        bool mirrorCorrected = false;
        std::optional<QDateTime> mirrorPositionAt {};
        std::optional<double> mirrorGoodLat {};
        std::optional<double> mirrorGoodLon {};
        std::optional<QDateTime> mirrorGoodAt {};
        std::optional<double> radioGoodLat {};
        std::optional<double> radioGoodLon {};
        std::optional<QDateTime> radioGoodAt {};
        std::optional<qint64> altitude {};
        std::optional<qint64> batteryLevel {};
        std::optional<double> voltage {};
        std::optional<double> channelUtilization {};
        std::optional<double> airUtilTx {};
        std::optional<qint64> uptimeSeconds {};
        std::optional<qint64> rssi {};
        std::optional<QString> modemPreset {};
        // onRadio and onMirror are independent flags, not one source value: both, either or
        // neither may be set, and a default row has neither.
        bool onRadio = false;
        bool onMirror = false;

        // Compares member by member, so a new field takes part without further work. Doubles
        // follow the usual floating-point rules: a row holding NaN in `snr` is unequal even to
        // itself.
        bool operator==(const Fields&) const = default;
    };

    // A default Node has 14 plain fields at their initial values and 26 empty optionals, so its
    // toColumns gives 14 pairs and leaves out the rest.
    Node() = default;
    // Takes the fields by value and moves them in, so passing a temporary Fields avoids a second
    // copy of its strings. Fields is an aggregate and can be filled with designated initialisers,
    // which must follow the declaration order.
    explicit Node(Fields fields)
        : m_fields(std::move(fields))
    {
    }

    // Plain numbers and flags are returned by value, texts and optionals by reference into this
    // Node. Such a reference is valid only while the Node lives: keeping `longName()` of the
    // temporary returned by NodesTable::map beyond that statement leaves it dangling.
    qint64 num() const { return m_fields.num; }
    const QString& userId() const { return m_fields.userId; }
    const QString& longName() const { return m_fields.longName; }
    const QString& shortName() const { return m_fields.shortName; }
    qint64 hwModel() const { return m_fields.hwModel; }
    qint64 role() const { return m_fields.role; }
    const std::optional<QByteArray>& publicKey() const { return m_fields.publicKey; }
    const std::optional<QByteArray>& newPublicKey() const { return m_fields.newPublicKey; }
    const std::optional<QDateTime>& firstHeard() const { return m_fields.firstHeard; }
    const std::optional<QString>& firmwareVersion() const { return m_fields.firmwareVersion; }
    bool isUnmessagable() const { return m_fields.isUnmessagable; }
    bool hasXeddsaSigned() const { return m_fields.hasXeddsaSigned; }
    const std::optional<QDateTime>& lastHeard() const { return m_fields.lastHeard; }
    const std::optional<double>& snr() const { return m_fields.snr; }
    const std::optional<qint64>& hopsAway() const { return m_fields.hopsAway; }
    bool viaMqtt() const { return m_fields.viaMqtt; }
    bool isFavorite() const { return m_fields.isFavorite; }
    bool isIgnored() const { return m_fields.isIgnored; }
    const std::optional<double>& latitude() const { return m_fields.latitude; }
    const std::optional<double>& longitude() const { return m_fields.longitude; }
    const std::optional<double>& mirrorLat() const { return m_fields.mirrorLat; }
    const std::optional<double>& mirrorLon() const { return m_fields.mirrorLon; }
    bool mirrorCorrected() const { return m_fields.mirrorCorrected; }
    const std::optional<QDateTime>& mirrorPositionAt() const { return m_fields.mirrorPositionAt; }
    const std::optional<double>& mirrorGoodLat() const { return m_fields.mirrorGoodLat; }
    const std::optional<double>& mirrorGoodLon() const { return m_fields.mirrorGoodLon; }
    const std::optional<QDateTime>& mirrorGoodAt() const { return m_fields.mirrorGoodAt; }
    const std::optional<double>& radioGoodLat() const { return m_fields.radioGoodLat; }
    const std::optional<double>& radioGoodLon() const { return m_fields.radioGoodLon; }
    const std::optional<QDateTime>& radioGoodAt() const { return m_fields.radioGoodAt; }
    const std::optional<qint64>& altitude() const { return m_fields.altitude; }
    const std::optional<qint64>& batteryLevel() const { return m_fields.batteryLevel; }
    const std::optional<double>& voltage() const { return m_fields.voltage; }
    const std::optional<double>& channelUtilization() const { return m_fields.channelUtilization; }
    const std::optional<double>& airUtilTx() const { return m_fields.airUtilTx; }
    const std::optional<qint64>& uptimeSeconds() const { return m_fields.uptimeSeconds; }
    const std::optional<qint64>& rssi() const { return m_fields.rssi; }
    const std::optional<QString>& modemPreset() const { return m_fields.modemPreset; }
    bool onRadio() const { return m_fields.onRadio; }
    bool onMirror() const { return m_fields.onMirror; }
    // Gives code outside the class the whole record at once. To derive a changed row, copy this,
    // edit the copy and build a new Node from it.
    const Fields& fields() const { return m_fields; }

    // Stored values keyed by SQL column name: NOT NULL columns always, nullable ones when set.
    QList<std::pair<QString, SqlValue>> toColumns() const;
    // Diagnostic text: "Node(field: value, ...)".
    QString toString() const;
    // A JSON object keyed by field name, in column order.
    QByteArray toJson() const;

    bool operator==(const Node&) const = default;

private:
    // Not const, so a Node variable can still be assigned or moved from as a whole; what the class
    // rules out is changing a single field in place.
    Fields m_fields;
};

// Rows that compare equal must give the same hash, or QHash and QSet lookups would miss them, so
// keep this in step with operator==.
KORVANE_APP_EXPORT size_t qHash(const Node& row, size_t seed = 0);

// Partial row of `nodes`. No column is required on insert; every writer gives `num`. Each slot is
// absent or given; writing the partial row writes exactly its given columns.
struct KORVANE_APP_EXPORT NodesCompanion {
    // An insert without `num` is accepted because the column is the row id, which the database can
    // fill in by itself. The number it picks would not come from a node, hence the rule that
    // writers give one.
    ColumnSlot<qint64> num {};
    ColumnSlot<QString> userId {};
    ColumnSlot<QString> longName {};
    ColumnSlot<QString> shortName {};
    ColumnSlot<qint64> hwModel {};
    ColumnSlot<qint64> role {};
    // For a nullable column the slot wraps an optional, which gives three cases: absent leaves the
    // column out of the write, given but empty writes NULL, and given with a value writes that
    // value. Node::toColumns cannot express the middle case, since it drops unset nullable fields.
    ColumnSlot<std::optional<QByteArray>> publicKey {};
    ColumnSlot<std::optional<QByteArray>> newPublicKey {};
    ColumnSlot<std::optional<QDateTime>> firstHeard {};
    ColumnSlot<std::optional<QString>> firmwareVersion {};
    ColumnSlot<bool> isUnmessagable {};
    ColumnSlot<bool> hasXeddsaSigned {};
    ColumnSlot<std::optional<QDateTime>> lastHeard {};
    ColumnSlot<std::optional<double>> snr {};
    ColumnSlot<std::optional<qint64>> hopsAway {};
    ColumnSlot<bool> viaMqtt {};
    ColumnSlot<bool> isFavorite {};
    ColumnSlot<bool> isIgnored {};
    ColumnSlot<std::optional<double>> latitude {};
    ColumnSlot<std::optional<double>> longitude {};
    ColumnSlot<std::optional<double>> mirrorLat {};
    ColumnSlot<std::optional<double>> mirrorLon {};
    ColumnSlot<bool> mirrorCorrected {};
    ColumnSlot<std::optional<QDateTime>> mirrorPositionAt {};
    ColumnSlot<std::optional<double>> mirrorGoodLat {};
    ColumnSlot<std::optional<double>> mirrorGoodLon {};
    ColumnSlot<std::optional<QDateTime>> mirrorGoodAt {};
    ColumnSlot<std::optional<double>> radioGoodLat {};
    ColumnSlot<std::optional<double>> radioGoodLon {};
    ColumnSlot<std::optional<QDateTime>> radioGoodAt {};
    ColumnSlot<std::optional<qint64>> altitude {};
    ColumnSlot<std::optional<qint64>> batteryLevel {};
    ColumnSlot<std::optional<double>> voltage {};
    ColumnSlot<std::optional<double>> channelUtilization {};
    ColumnSlot<std::optional<double>> airUtilTx {};
    ColumnSlot<std::optional<qint64>> uptimeSeconds {};
    ColumnSlot<std::optional<qint64>> rssi {};
    ColumnSlot<std::optional<QString>> modemPreset {};
    // A slot given as false is still given: writing it clears the flag, while an absent slot does
    // not touch it. In copyWith, too, a given false replaces the old state and an absent slot
    // changes nothing, so copyWith cannot turn a given slot back into an absent one.
    ColumnSlot<bool> onRadio {};
    ColumnSlot<bool> onMirror {};

    // The insert form: every column optional.
    static NodesCompanion insert(NodesCompanion columns);
    // A partial row whose given slots are expressions, for the update clause of an upsert.
    static NodesCompanion custom(NodesCompanion expressions);
    // A copy with the slots given in `changes` replaced; the others keep their state.
    NodesCompanion copyWith(const NodesCompanion& changes) const;
    // The given columns in stored form, in column order.
    ColumnWrites toColumns() const;
    QString toString() const;
};

// The `nodes` table: 40 columns, primary key `num` (the row id). Describes the columns, reads rows
// and checks partial rows before they are written.
class KORVANE_APP_EXPORT NodesTable {
public:
    using Row = Node;
    using Companion = NodesCompanion;

    // The one NOT NULL column here without a default. These constants are static constexpr, so
    // their addresses can serve as template arguments, as the positions bindings do with theirs.
    // The designated initialisers must keep the member order of ColumnInfo, and leaving out
    // `.nullable` makes a column NOT NULL.
    static constexpr ColumnInfo num {
        .table = "nodes", .name = "num", .field = "num", .kind = ValueKind::Integer
    };
    // `name` is the SQL column, `field` the key used in JSON and diagnostic text: `user_id` in
    // one, `userId` in the other. Changing a `field` therefore changes the JSON, while changing a
    // `name` breaks the match with databases that already exist.
    static constexpr ColumnInfo userId { .table = "nodes",
        .name = "user_id",
        .field = "userId",
        .kind = ValueKind::Text,
        .defaultValue = SqlDefault::ofText("") };
    static constexpr ColumnInfo longName { .table = "nodes",
        .name = "long_name",
        .field = "longName",
        .kind = ValueKind::Text,
        .defaultValue = SqlDefault::ofText("") };
    static constexpr ColumnInfo shortName { .table = "nodes",
        .name = "short_name",
        .field = "shortName",
        .kind = ValueKind::Text,
        .defaultValue = SqlDefault::ofText("") };
    // The default is what lets a NOT NULL column be left out of an insert: the stored row then
    // gets 0.
    static constexpr ColumnInfo hwModel { .table = "nodes",
        .name = "hw_model",
        .field = "hwModel",
        .kind = ValueKind::Integer,
        .defaultValue = SqlDefault::ofInteger(0) };
    static constexpr ColumnInfo role { .table = "nodes",
        .name = "role",
        .field = "role",
        .kind = ValueKind::Integer,
        .defaultValue = SqlDefault::ofInteger(0) };
    static constexpr ColumnInfo publicKey { .table = "nodes",
        .name = "public_key",
        .field = "publicKey",
        .kind = ValueKind::Bytes,
        .nullable = true };
    // The sinceVersion tags do not rise along the list: this 9 stands before the 6 of
    // hasXeddsaSigned and the 8 of rssi. A column added to an existing table lands at its end, so
    // the stored order can differ from the order here; map reads by name and does not depend on
    // it.
    static constexpr ColumnInfo newPublicKey { .table = "nodes",
        .name = "new_public_key",
        .field = "newPublicKey",
        .kind = ValueKind::Bytes,
        .nullable = true,
        .sinceVersion = 9 };
    static constexpr ColumnInfo firstHeard { .table = "nodes",
        .name = "first_heard",
        .field = "firstHeard",
        .kind = ValueKind::DateTime,
        .nullable = true,
        .sinceVersion = 10 };
    static constexpr ColumnInfo firmwareVersion { .table = "nodes",
        .name = "firmware_version",
        .field = "firmwareVersion",
        .kind = ValueKind::Text,
        .nullable = true,
        .sinceVersion = 10 };
    // The default of a Boolean column is written as the integer 0, matching the `false` that
    // Fields starts with. The other flags follow the same pattern.
    static constexpr ColumnInfo isUnmessagable { .table = "nodes",
        .name = "is_unmessagable",
        .field = "isUnmessagable",
        .kind = ValueKind::Boolean,
        .defaultValue = SqlDefault::ofInteger(0) };
    // The default is essential for a NOT NULL column that arrives later, because rows already in
    // the table need a value for it, here 0. Each column tagged with sinceVersion is either
    // nullable or has a default, and a new one has to be as well.
    static constexpr ColumnInfo hasXeddsaSigned { .table = "nodes",
        .name = "has_xeddsa_signed",
        .field = "hasXeddsaSigned",
        .kind = ValueKind::Boolean,
        .defaultValue = SqlDefault::ofInteger(0),
        .sinceVersion = 6 };
    static constexpr ColumnInfo lastHeard { .table = "nodes",
        .name = "last_heard",
        .field = "lastHeard",
        .kind = ValueKind::DateTime,
        .nullable = true };
    static constexpr ColumnInfo snr {
        .table = "nodes", .name = "snr", .field = "snr", .kind = ValueKind::Real, .nullable = true
    };
    // `kind` and `nullable` must agree with the C++ types: a nullable Integer goes with
    // std::optional<qint64> in Fields and with a slot of that optional in the companion. Changing
    // one means changing all three.
    static constexpr ColumnInfo hopsAway { .table = "nodes",
        .name = "hops_away",
        .field = "hopsAway",
        .kind = ValueKind::Integer,
        .nullable = true };
    static constexpr ColumnInfo viaMqtt { .table = "nodes",
        .name = "via_mqtt",
        .field = "viaMqtt",
        .kind = ValueKind::Boolean,
        .defaultValue = SqlDefault::ofInteger(0) };
    static constexpr ColumnInfo isFavorite { .table = "nodes",
        .name = "is_favorite",
        .field = "isFavorite",
        .kind = ValueKind::Boolean,
        .defaultValue = SqlDefault::ofInteger(0) };
    static constexpr ColumnInfo isIgnored { .table = "nodes",
        .name = "is_ignored",
        .field = "isIgnored",
        .kind = ValueKind::Boolean,
        .defaultValue = SqlDefault::ofInteger(0) };
    // Without a default, an insert that leaves this out stores NULL, which map reads as an empty
    // optional. A 0.0 instead would be a real place on the equator.
    static constexpr ColumnInfo latitude { .table = "nodes",
        .name = "latitude",
        .field = "latitude",
        .kind = ValueKind::Real,
        .nullable = true };
    static constexpr ColumnInfo longitude { .table = "nodes",
        .name = "longitude",
        .field = "longitude",
        .kind = ValueKind::Real,
        .nullable = true };
    // mirrorLat, mirrorLon and mirrorCorrected carry 12, while mirrorPositionAt carries 13, so a
    // version 12 table has the mirror coordinates but no time for them.
    static constexpr ColumnInfo mirrorLat { .table = "nodes",
        .name = "mirror_lat",
        .field = "mirrorLat",
        .kind = ValueKind::Real,
        .nullable = true,
        .sinceVersion = 12 };
    static constexpr ColumnInfo mirrorLon { .table = "nodes",
        .name = "mirror_lon",
        .field = "mirrorLon",
        .kind = ValueKind::Real,
        .nullable = true,
        .sinceVersion = 12 };
    static constexpr ColumnInfo mirrorCorrected { .table = "nodes",
        .name = "mirror_corrected",
        .field = "mirrorCorrected",
        .kind = ValueKind::Boolean,
        .defaultValue = SqlDefault::ofInteger(0),
        .sinceVersion = 12 };
    static constexpr ColumnInfo mirrorPositionAt { .table = "nodes",
        .name = "mirror_position_at",
        .field = "mirrorPositionAt",
        .kind = ValueKind::DateTime,
        .nullable = true,
        .sinceVersion = 13 };
    // The mirrorGood and radioGood groups each spread a latitude, a longitude and a time over
    // three nullable columns. Nothing in the schema ties them together, so a writer replacing one
    // position has to give all three slots, or the old time stays beside the new coordinates.
    static constexpr ColumnInfo mirrorGoodLat { .table = "nodes",
        .name = "mirror_good_lat",
        .field = "mirrorGoodLat",
        .kind = ValueKind::Real,
        .nullable = true,
        .sinceVersion = 13 };
    static constexpr ColumnInfo mirrorGoodLon { .table = "nodes",
        .name = "mirror_good_lon",
        .field = "mirrorGoodLon",
        .kind = ValueKind::Real,
        .nullable = true,
        .sinceVersion = 13 };
    static constexpr ColumnInfo mirrorGoodAt { .table = "nodes",
        .name = "mirror_good_at",
        .field = "mirrorGoodAt",
        .kind = ValueKind::DateTime,
        .nullable = true,
        .sinceVersion = 13 };
    static constexpr ColumnInfo radioGoodLat { .table = "nodes",
        .name = "radio_good_lat",
        .field = "radioGoodLat",
        .kind = ValueKind::Real,
        .nullable = true,
        .sinceVersion = 13 };
    static constexpr ColumnInfo radioGoodLon { .table = "nodes",
        .name = "radio_good_lon",
        .field = "radioGoodLon",
        .kind = ValueKind::Real,
        .nullable = true,
        .sinceVersion = 13 };
    static constexpr ColumnInfo radioGoodAt { .table = "nodes",
        .name = "radio_good_at",
        .field = "radioGoodAt",
        .kind = ValueKind::DateTime,
        .nullable = true,
        .sinceVersion = 13 };
    // An Integer, unlike the Real coordinates, so a fraction has to be rounded away before the
    // value gets here: 12.7 cannot be held.
    static constexpr ColumnInfo altitude { .table = "nodes",
        .name = "altitude",
        .field = "altitude",
        .kind = ValueKind::Integer,
        .nullable = true };
    static constexpr ColumnInfo batteryLevel { .table = "nodes",
        .name = "battery_level",
        .field = "batteryLevel",
        .kind = ValueKind::Integer,
        .nullable = true };
    static constexpr ColumnInfo voltage { .table = "nodes",
        .name = "voltage",
        .field = "voltage",
        .kind = ValueKind::Real,
        .nullable = true };
    static constexpr ColumnInfo channelUtilization { .table = "nodes",
        .name = "channel_utilization",
        .field = "channelUtilization",
        .kind = ValueKind::Real,
        .nullable = true };
    static constexpr ColumnInfo airUtilTx { .table = "nodes",
        .name = "air_util_tx",
        .field = "airUtilTx",
        .kind = ValueKind::Real,
        .nullable = true };
    static constexpr ColumnInfo uptimeSeconds { .table = "nodes",
        .name = "uptime_seconds",
        .field = "uptimeSeconds",
        .kind = ValueKind::Integer,
        .nullable = true };
    static constexpr ColumnInfo rssi { .table = "nodes",
        .name = "rssi",
        .field = "rssi",
        .kind = ValueKind::Integer,
        .nullable = true,
        .sinceVersion = 8 };
    static constexpr ColumnInfo modemPreset { .table = "nodes",
        .name = "modem_preset",
        .field = "modemPreset",
        .kind = ValueKind::Text,
        .nullable = true,
        .sinceVersion = 8 };
    static constexpr ColumnInfo onRadio { .table = "nodes",
        .name = "on_radio",
        .field = "onRadio",
        .kind = ValueKind::Boolean,
        .defaultValue = SqlDefault::ofInteger(0) };
    // Last in the column order that Fields, the companion and these constants share. toColumns and
    // toJson promise that order, so put a new column at the same place in each.
    static constexpr ColumnInfo onMirror { .table = "nodes",
        .name = "on_mirror",
        .field = "onMirror",
        .kind = ValueKind::Boolean,
        .defaultValue = SqlDefault::ofInteger(0) };

    // The alias starts out empty, so a default table answers to its SQL name.
    NodesTable() = default;

    // Static because the description does not depend on the alias: an aliased table has the same
    // columns and key.
    static const TableInfo& info();
    // Ignores the alias. For a table made with createAlias("excluded") this still gives the SQL
    // name, while aliasedName gives "excluded".
    const QString& actualTableName() const { return info().name(); }
    // The name under which queries address the table: its alias, else its SQL name.
    const QString& aliasedName() const { return m_alias.isEmpty() ? info().name() : m_alias; }
    // The same table addressed under another name (for example "excluded").
    NodesTable createAlias(QString alias) const;

    // Reads one result row by column name ("prefix.column" when a prefix is given); fails
    // with RowReadError when a value cannot be read.
    Node map(const ResultRow& row, QStringView tablePrefix = {}) const;
    // Refuses (RowValidationError) a NULL given to a NOT NULL column and, on insert, a
    // missing required column.
    void validateIntegrity(const NodesCompanion& row, bool isInserting) const;

private:
    // Empty means no alias, so an empty name cannot serve as one. When it is set, aliasedName
    // returns a reference to this member, which must not be kept longer than the table object, for
    // instance after calling it on the temporary that createAlias returns.
    QString m_alias;
};

} // namespace korvane
