/*
 * Joins the `nodes` columns to the fields of Node and the slots of NodesCompanion through one
 * compile-time tuple. Stored rows become Node values through map, and changes travel as
 * companions, which validateIntegrity checks and toColumns turns into column writes. info builds
 * the table description from the same tuple, and the migration steps refer to that description.
 */
#include "data/database/nodes_table.h"

#include "data/database/table_mapping.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    constexpr auto nodesBindings = [] {
        using F = Node::Fields;
        using C = NodesCompanion;
        using T = NodesTable;
        // SQLite appends an added column to the end of a table, but newer columns stand among
        // older ones here, such as newPublicKey beside publicKey. The order in an upgraded file
        // can therefore differ from this one, and values have to be matched by name, not position.
        return std::make_tuple(mapping::field<&T::num>(&F::num, &C::num),
            mapping::field<&T::userId>(&F::userId, &C::userId),
            mapping::field<&T::longName>(&F::longName, &C::longName),
            mapping::field<&T::shortName>(&F::shortName, &C::shortName),
            mapping::field<&T::hwModel>(&F::hwModel, &C::hwModel),
            mapping::field<&T::role>(&F::role, &C::role),
            mapping::field<&T::publicKey>(&F::publicKey, &C::publicKey),
            mapping::field<&T::newPublicKey>(&F::newPublicKey, &C::newPublicKey),
            mapping::field<&T::firstHeard>(&F::firstHeard, &C::firstHeard),
            mapping::field<&T::firmwareVersion>(&F::firmwareVersion, &C::firmwareVersion),
            mapping::field<&T::isUnmessagable>(&F::isUnmessagable, &C::isUnmessagable),
            mapping::field<&T::hasXeddsaSigned>(&F::hasXeddsaSigned, &C::hasXeddsaSigned),
            mapping::field<&T::lastHeard>(&F::lastHeard, &C::lastHeard),
            mapping::field<&T::snr>(&F::snr, &C::snr),
            mapping::field<&T::hopsAway>(&F::hopsAway, &C::hopsAway),
            mapping::field<&T::viaMqtt>(&F::viaMqtt, &C::viaMqtt),
            mapping::field<&T::isFavorite>(&F::isFavorite, &C::isFavorite),
            mapping::field<&T::isIgnored>(&F::isIgnored, &C::isIgnored),
            mapping::field<&T::latitude>(&F::latitude, &C::latitude),
            mapping::field<&T::longitude>(&F::longitude, &C::longitude),
            mapping::field<&T::mirrorLat>(&F::mirrorLat, &C::mirrorLat),
            mapping::field<&T::mirrorLon>(&F::mirrorLon, &C::mirrorLon),
            mapping::field<&T::mirrorCorrected>(&F::mirrorCorrected, &C::mirrorCorrected),
            mapping::field<&T::mirrorPositionAt>(&F::mirrorPositionAt, &C::mirrorPositionAt),
            mapping::field<&T::mirrorGoodLat>(&F::mirrorGoodLat, &C::mirrorGoodLat),
            mapping::field<&T::mirrorGoodLon>(&F::mirrorGoodLon, &C::mirrorGoodLon),
            mapping::field<&T::mirrorGoodAt>(&F::mirrorGoodAt, &C::mirrorGoodAt),
            mapping::field<&T::radioGoodLat>(&F::radioGoodLat, &C::radioGoodLat),
            mapping::field<&T::radioGoodLon>(&F::radioGoodLon, &C::radioGoodLon),
            mapping::field<&T::radioGoodAt>(&F::radioGoodAt, &C::radioGoodAt),
            mapping::field<&T::altitude>(&F::altitude, &C::altitude),
            mapping::field<&T::batteryLevel>(&F::batteryLevel, &C::batteryLevel),
            mapping::field<&T::voltage>(&F::voltage, &C::voltage),
            mapping::field<&T::channelUtilization>(&F::channelUtilization, &C::channelUtilization),
            mapping::field<&T::airUtilTx>(&F::airUtilTx, &C::airUtilTx),
            mapping::field<&T::uptimeSeconds>(&F::uptimeSeconds, &C::uptimeSeconds),
            mapping::field<&T::rssi>(&F::rssi, &C::rssi),
            mapping::field<&T::modemPreset>(&F::modemPreset, &C::modemPreset),
            mapping::field<&T::onRadio>(&F::onRadio, &C::onRadio),
            mapping::field<&T::onMirror>(&F::onMirror, &C::onMirror));
    }();

} // namespace

QList<std::pair<QString, SqlValue>> Node::toColumns() const
{
    return mapping::rowColumns(nodesBindings, m_fields);
}

QString Node::toString() const { return mapping::rowText(u"Node"_s, nodesBindings, m_fields); }

QByteArray Node::toJson() const { return mapping::rowJson(nodesBindings, m_fields); }

size_t qHash(const Node& row, size_t seed)
{
    // Covers the bound fields only, so a new field of Node needs an entry in the tuple to take
    // part in the hash.
    return mapping::hashFields(nodesBindings, row.fields(), seed);
}

// Takes no separate required argument, unlike MyNodeCompanion::insert, and checks nothing: gaps
// come to light only in validateIntegrity.
NodesCompanion NodesCompanion::insert(NodesCompanion columns) { return columns; }

NodesCompanion NodesCompanion::custom(NodesCompanion expressions)
{
    // This call is the only difference from insert: the slots go through it before the caller gets
    // them back.
    mapping::requireExpressions(nodesBindings, expressions);
    return expressions;
}

NodesCompanion NodesCompanion::copyWith(const NodesCompanion& changes) const
{
    // Neither operand changes. With snr and role given here and only snr in `changes`, the result
    // has the new snr and the old role.
    return mapping::copySlots(nodesBindings, *this, changes);
}

ColumnWrites NodesCompanion::toColumns() const { return mapping::slotWrites(nodesBindings, *this); }

QString NodesCompanion::toString() const
{
    return mapping::companionText(u"NodesCompanion"_s, nodesBindings, *this);
}

const TableInfo& NodesTable::info()
{
    // Built on the first call and kept until the program ends. Migrations::upgradeSteps stores its
    // address, so it must stay one static object, not a value made per call. The key is given by
    // SQL column name, not field name.
    static const TableInfo table = mapping::tableInfo(nodesBindings, u"nodes"_s, { u"num"_s });
    return table;
}

NodesTable NodesTable::createAlias(QString alias) const
{
    // Starts from a fresh table, so an alias of an alias keeps only the last name; info() is the
    // same for all of them.
    NodesTable aliased;
    aliased.m_alias = std::move(alias);
    return aliased;
}

Node NodesTable::map(const ResultRow& row, QStringView tablePrefix) const
{
    // The table's own alias is not consulted: a query that selects under an alias must pass the
    // matching prefix itself.
    return Node(mapping::readFields<Node::Fields>(nodesBindings, row, tablePrefix));
}

void NodesTable::validateIntegrity(const NodesCompanion& row, bool isInserting) const
{
    mapping::validateSlots(nodesBindings, info(), row, isInserting);
}

} // namespace korvane
