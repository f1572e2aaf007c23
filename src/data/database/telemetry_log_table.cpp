/*
 * Connects the telemetry_log row, its partial row and its table object to the shared mapping
 * templates through one binding list. A partial row is normally built by insert(), checked by
 * validateIntegrity() and turned into writes by toColumns(); map() goes the other way, from a
 * result row to a TelemetryLogData. Nothing here runs SQL.
 */
#include "data/database/telemetry_log_table.h"

#include "data/database/table_mapping.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // Evaluated at compile time, so a field that does not fit its column stops the build. A new
    // column needs an entry here to be created, read and written, and the order of entries becomes
    // the column order.
    constexpr auto telemetryLogBindings = [] {
        using F = TelemetryLogData::Fields;
        using C = TelemetryLogCompanion;
        using T = TelemetryLogTable;
        return std::make_tuple(mapping::field<&T::id>(&F::id, &C::id),
            mapping::field<&T::nodeNum>(&F::nodeNum, &C::nodeNum),
            mapping::field<&T::time>(&F::time, &C::time),
            mapping::field<&T::kind>(&F::kind, &C::kind),
            mapping::field<&T::data>(&F::data, &C::data));
    }();

} // namespace

QList<std::pair<QString, SqlValue>> TelemetryLogData::toColumns() const
{
    return mapping::rowColumns(telemetryLogBindings, m_fields);
}

QString TelemetryLogData::toString() const
{
    return mapping::rowText(u"TelemetryLogData"_s, telemetryLogBindings, m_fields);
}

QByteArray TelemetryLogData::toJson() const
{
    return mapping::rowJson(telemetryLogBindings, m_fields);
}

size_t qHash(const TelemetryLogData& row, size_t seed)
{
    return mapping::hashFields(telemetryLogBindings, row.fields(), seed);
}

TelemetryLogCompanion TelemetryLogCompanion::insert(
    qint64 nodeNum, QDateTime time, QString kind, QByteArray data)
{
    // The id slot stays absent. That passes the insert check because a single integer key is not
    // required, and SQLite then assigns the number.
    TelemetryLogCompanion row;
    row.nodeNum = std::move(nodeNum);
    row.time = std::move(time);
    row.kind = std::move(kind);
    row.data = std::move(data);
    return row;
}

TelemetryLogCompanion TelemetryLogCompanion::copyWith(const TelemetryLogCompanion& changes) const
{
    return mapping::copySlots(telemetryLogBindings, *this, changes);
}

ColumnWrites TelemetryLogCompanion::toColumns() const
{
    return mapping::slotWrites(telemetryLogBindings, *this);
}

QString TelemetryLogCompanion::toString() const
{
    return mapping::companionText(u"TelemetryLogCompanion"_s, telemetryLogBindings, *this);
}

const TableInfo& TelemetryLogTable::info()
{
    // Built on the first call and kept for the rest of the run, so the returned reference and the
    // name taken from it stay valid.
    static const TableInfo table
        = mapping::tableInfo(telemetryLogBindings, u"telemetry_log"_s, { u"id"_s });
    return table;
}

TelemetryLogTable TelemetryLogTable::createAlias(QString alias) const
{
    // Only the alias differs; info() is static, so both objects share one description and the real
    // table name.
    TelemetryLogTable aliased;
    aliased.m_alias = std::move(alias);
    return aliased;
}

TelemetryLogData TelemetryLogTable::map(const ResultRow& row, QStringView tablePrefix) const
{
    return TelemetryLogData(
        mapping::readFields<TelemetryLogData::Fields>(telemetryLogBindings, row, tablePrefix));
}

void TelemetryLogTable::validateIntegrity(const TelemetryLogCompanion& row, bool isInserting) const
{
    mapping::validateSlots(telemetryLogBindings, info(), row, isInserting);
}

} // namespace korvane
