/*
 * Supplies the traceroutes table's side of the shared mapping: row output and hashing, partial
 * rows, the table description and the reading of result rows. All of them go through one binding
 * list, so stored form, text and checks stay in step. Partial rows come from the insert()
 * overloads or copyWith(), should pass validateIntegrity() before being written, and become column
 * writes in toColumns().
 */
#include "data/database/traceroutes_table.h"

#include "data/database/table_mapping.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // The order here decides both the order in CREATE TABLE and the positions that validateSlots()
    // and slotWrites() count; answered, the last entry, has position 5.
    constexpr auto traceroutesBindings = [] {
        using F = TracerouteRecord::Fields;
        using C = TraceroutesCompanion;
        using T = TraceroutesTable;
        return std::make_tuple(mapping::field<&T::id>(&F::id, &C::id),
            mapping::field<&T::requestId>(&F::requestId, &C::requestId),
            mapping::field<&T::targetNum>(&F::targetNum, &C::targetNum),
            mapping::field<&T::time>(&F::time, &C::time),
            mapping::field<&T::data>(&F::data, &C::data),
            mapping::field<&T::answered>(&F::answered, &C::answered));
    }();

} // namespace

QList<std::pair<QString, SqlValue>> TracerouteRecord::toColumns() const
{
    return mapping::rowColumns(traceroutesBindings, m_fields);
}

QString TracerouteRecord::toString() const
{
    return mapping::rowText(u"TracerouteRecord"_s, traceroutesBindings, m_fields);
}

QByteArray TracerouteRecord::toJson() const
{
    return mapping::rowJson(traceroutesBindings, m_fields);
}

size_t qHash(const TracerouteRecord& row, size_t seed)
{
    return mapping::hashFields(traceroutesBindings, row.fields(), seed);
}

TraceroutesCompanion TraceroutesCompanion::insert(
    qint64 requestId, qint64 targetNum, QDateTime time, QByteArray data)
{
    // Passing an empty companion leaves id and answered absent, so the write will not mention
    // them.
    return insert(std::move(requestId), std::move(targetNum), std::move(time), std::move(data),
        TraceroutesCompanion {});
}

// Takes the remaining slots from a companion that the caller has filled, for instance with
// answered set. It arrives by value, so the caller's object is not changed.
TraceroutesCompanion TraceroutesCompanion::insert(qint64 requestId, qint64 targetNum,
    QDateTime time, QByteArray data, TraceroutesCompanion others)
{
    // These four assignments come last and replace whatever the companion held in the same slots,
    // so the explicit arguments win.
    others.requestId = std::move(requestId);
    others.targetNum = std::move(targetNum);
    others.time = std::move(time);
    others.data = std::move(data);
    return others;
}

TraceroutesCompanion TraceroutesCompanion::copyWith(const TraceroutesCompanion& changes) const
{
    return mapping::copySlots(traceroutesBindings, *this, changes);
}

ColumnWrites TraceroutesCompanion::toColumns() const
{
    return mapping::slotWrites(traceroutesBindings, *this);
}

QString TraceroutesCompanion::toString() const
{
    return mapping::companionText(u"TraceroutesCompanion"_s, traceroutesBindings, *this);
}

const TableInfo& TraceroutesTable::info()
{
    // One shared instance, created on first use; C++ makes this initialization happen once even if
    // several threads call it together.
    static const TableInfo table
        = mapping::tableInfo(traceroutesBindings, u"traceroutes"_s, { u"id"_s });
    return table;
}

TraceroutesTable TraceroutesTable::createAlias(QString alias) const
{
    // Starts from a fresh table object and sets only its alias, leaving the current object
    // untouched.
    TraceroutesTable aliased;
    aliased.m_alias = std::move(alias);
    return aliased;
}

TracerouteRecord TraceroutesTable::map(const ResultRow& row, QStringView tablePrefix) const
{
    return TracerouteRecord(
        mapping::readFields<TracerouteRecord::Fields>(traceroutesBindings, row, tablePrefix));
}

void TraceroutesTable::validateIntegrity(const TraceroutesCompanion& row, bool isInserting) const
{
    // Uses the description built from the same bindings, which the check needs because it finds
    // required columns by position.
    mapping::validateSlots(traceroutesBindings, info(), row, isInserting);
}

} // namespace korvane
