#include "data/database/positions_table.h"

#include "data/database/table_mapping.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    using F = PositionRecord::Fields;
    using C = PositionsCompanion;
    using T = PositionsTable;

    constexpr auto bindings = std::make_tuple(mapping::field<&T::id>(&F::id, &C::id),
        mapping::field<&T::nodeNum>(&F::nodeNum, &C::nodeNum),
        mapping::field<&T::time>(&F::time, &C::time),
        mapping::field<&T::latitude>(&F::latitude, &C::latitude),
        mapping::field<&T::longitude>(&F::longitude, &C::longitude),
        mapping::field<&T::altitude>(&F::altitude, &C::altitude));

} // namespace

QList<std::pair<QString, SqlValue>> PositionRecord::toColumns() const
{
    return mapping::rowColumns(bindings, m_fields);
}

QString PositionRecord::toString() const
{
    return mapping::rowText(u"PositionRecord"_s, bindings, m_fields);
}

QByteArray PositionRecord::toJson() const { return mapping::rowJson(bindings, m_fields); }

size_t qHash(const PositionRecord& row, size_t seed)
{
    return mapping::hashFields(bindings, row.fields(), seed);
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
    others.nodeNum = std::move(nodeNum);
    others.time = std::move(time);
    others.latitude = std::move(latitude);
    others.longitude = std::move(longitude);
    return others;
}

PositionsCompanion PositionsCompanion::copyWith(const PositionsCompanion& changes) const
{
    return mapping::copySlots(bindings, *this, changes);
}

ColumnWrites PositionsCompanion::toColumns() const { return mapping::slotWrites(bindings, *this); }

QString PositionsCompanion::toString() const
{
    return mapping::companionText(u"PositionsCompanion"_s, bindings, *this);
}

const TableInfo& PositionsTable::info()
{
    static const TableInfo table = mapping::tableInfo(bindings, u"positions"_s, { u"id"_s });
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
    return PositionRecord(mapping::readFields<F>(bindings, row, tablePrefix));
}

void PositionsTable::validateIntegrity(const PositionsCompanion& row, bool isInserting) const
{
    mapping::validateSlots(bindings, info(), row, isInserting);
}

} // namespace korvane
