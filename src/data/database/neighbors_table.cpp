/*
 * Maps `neighbors` rows between result rows, records and partial rows, all from one compile-time
 * tuple of column, field and slot. The record methods, the companion methods and the table
 * description pass that tuple to the mapping templates, so a column left out of it is lost to all
 * of them.
 */
#include "data/database/neighbors_table.h"

#include "data/database/table_mapping.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    constexpr auto neighborsBindings = [] {
        using F = NeighborRecord::Fields;
        using C = NeighborsCompanion;
        using T = NeighborsTable;
        return std::make_tuple(mapping::field<&T::nodeNum>(&F::nodeNum, &C::nodeNum),
            mapping::field<&T::neighborNum>(&F::neighborNum, &C::neighborNum),
            mapping::field<&T::snr>(&F::snr, &C::snr),
            mapping::field<&T::time>(&F::time, &C::time));
    }();

} // namespace

QList<std::pair<QString, SqlValue>> NeighborRecord::toColumns() const
{
    return mapping::rowColumns(neighborsBindings, m_fields);
}

QString NeighborRecord::toString() const
{
    return mapping::rowText(u"NeighborRecord"_s, neighborsBindings, m_fields);
}

QByteArray NeighborRecord::toJson() const { return mapping::rowJson(neighborsBindings, m_fields); }

size_t qHash(const NeighborRecord& row, size_t seed)
{
    // Hashes the fields that operator== compares, as QHash needs equal rows to have equal hashes
    // under one seed.
    return mapping::hashFields(neighborsBindings, row.fields(), seed);
}

NeighborsCompanion NeighborsCompanion::copyWith(const NeighborsCompanion& changes) const
{
    return mapping::copySlots(neighborsBindings, *this, changes);
}

ColumnWrites NeighborsCompanion::toColumns() const
{
    return mapping::slotWrites(neighborsBindings, *this);
}

QString NeighborsCompanion::toString() const
{
    return mapping::companionText(u"NeighborsCompanion"_s, neighborsBindings, *this);
}

const TableInfo& NeighborsTable::info()
{
    static const TableInfo table = mapping::tableInfo(
        neighborsBindings, u"neighbors"_s, { u"node_num"_s, u"neighbor_num"_s });
    return table;
}

NeighborsTable NeighborsTable::createAlias(QString alias) const
{
    NeighborsTable aliased;
    aliased.m_alias = std::move(alias);
    return aliased;
}

NeighborRecord NeighborsTable::map(const ResultRow& row, QStringView tablePrefix) const
{
    return NeighborRecord(
        mapping::readFields<NeighborRecord::Fields>(neighborsBindings, row, tablePrefix));
}

void NeighborsTable::validateIntegrity(const NeighborsCompanion& row, bool isInserting) const
{
    // No column here is nullable or has a default, so an insert must give all four; an update may
    // give snr alone.
    mapping::validateSlots(neighborsBindings, info(), row, isInserting);
}

} // namespace korvane
