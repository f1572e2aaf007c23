/*
 * Implements the `positions` row, partial row and table by handing one list of column bindings to
 * shared mapping helpers. The same list drives reading, writing, text, JSON, hashing and
 * validation, so they work from the same columns in the same order. A partial row is built by
 * insert, checked by validateIntegrity and written through toColumns; map turns a result row back
 * into a PositionRecord.
 */
#include "data/database/positions_table.h"

#include "data/database/table_mapping.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // Each entry ties a column constant to its member in Fields and in the companion. A column
    // left out here would still compile, but the helpers below would not see it.
    constexpr auto positionsBindings = [] {
        using F = PositionRecord::Fields;
        using C = PositionsCompanion;
        using T = PositionsTable;
        return std::make_tuple(mapping::field<&T::id>(&F::id, &C::id),
            mapping::field<&T::nodeNum>(&F::nodeNum, &C::nodeNum),
            mapping::field<&T::time>(&F::time, &C::time),
            mapping::field<&T::latitude>(&F::latitude, &C::latitude),
            mapping::field<&T::longitude>(&F::longitude, &C::longitude),
            mapping::field<&T::altitude>(&F::altitude, &C::altitude));
    }();

} // namespace

QList<std::pair<QString, SqlValue>> PositionRecord::toColumns() const
{
    return mapping::rowColumns(positionsBindings, m_fields);
}

QString PositionRecord::toString() const
{
    return mapping::rowText(u"PositionRecord"_s, positionsBindings, m_fields);
}

QByteArray PositionRecord::toJson() const { return mapping::rowJson(positionsBindings, m_fields); }

size_t qHash(const PositionRecord& row, size_t seed)
{
    return mapping::hashFields(positionsBindings, row.fields(), seed);
}

PositionsCompanion PositionsCompanion::insert(
    qint64 nodeNum, QDateTime time, double latitude, double longitude)
{
    return insert(std::move(nodeNum), std::move(time), std::move(latitude), std::move(longitude),
        PositionsCompanion {});
}

PositionsCompanion PositionsCompanion::insert(
    qint64 nodeNum, QDateTime time, double latitude, double longitude, PositionsCompanion others)
{
    // The arguments win over slots already given in `others`: a latitude of 59.5 replaces a 10.0
    // set there. `id` stays as `others` has it, so the four-argument form leaves it to
    // AUTOINCREMENT.
    others.nodeNum = std::move(nodeNum);
    others.time = std::move(time);
    others.latitude = std::move(latitude);
    others.longitude = std::move(longitude);
    return others;
}

PositionsCompanion PositionsCompanion::copyWith(const PositionsCompanion& changes) const
{
    return mapping::copySlots(positionsBindings, *this, changes);
}

ColumnWrites PositionsCompanion::toColumns() const
{
    return mapping::slotWrites(positionsBindings, *this);
}

QString PositionsCompanion::toString() const
{
    return mapping::companionText(u"PositionsCompanion"_s, positionsBindings, *this);
}

const TableInfo& PositionsTable::info()
{
    // Built once, on the first call, and kept until the program exits, so callers may hold the
    // returned reference.
    static const TableInfo table
        = mapping::tableInfo(positionsBindings, u"positions"_s, { u"id"_s });
    return table;
}

PositionsTable PositionsTable::createAlias(QString alias) const
{
    PositionsTable aliased;
    aliased.m_alias = std::move(alias);
    return aliased;
}

PositionRecord PositionsTable::map(const ResultRow& row, QStringView tablePrefix) const
{
    return PositionRecord(
        mapping::readFields<PositionRecord::Fields>(positionsBindings, row, tablePrefix));
}

void PositionsTable::validateIntegrity(const PositionsCompanion& row, bool isInserting) const
{
    mapping::validateSlots(positionsBindings, info(), row, isInserting);
}

} // namespace korvane
