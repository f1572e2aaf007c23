/*
 * Implements the `recent_connections` row, partial row and table on top of one list of column
 * bindings, which the mapping helpers walk for reading, writing, text, JSON, hashing and
 * validation. Rows are identified by `kind` and `address` together. insert fills the required
 * slots, validateIntegrity checks them, and toColumns yields what is written.
 */
#include "data/database/recent_connections_table.h"

#include "data/database/table_mapping.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // The order of the entries is the column order. `lastUsed` comes last although insert requires
    // it, because `name` and `nodeNum` stand before it.
    constexpr auto recentConnectionsBindings = [] {
        using F = RecentConnection::Fields;
        using C = RecentConnectionsCompanion;
        using T = RecentConnectionsTable;
        return std::make_tuple(mapping::field<&T::kind>(&F::kind, &C::kind),
            mapping::field<&T::address>(&F::address, &C::address),
            mapping::field<&T::name>(&F::name, &C::name),
            mapping::field<&T::nodeNum>(&F::nodeNum, &C::nodeNum),
            mapping::field<&T::lastUsed>(&F::lastUsed, &C::lastUsed));
    }();

} // namespace

QList<std::pair<QString, SqlValue>> RecentConnection::toColumns() const
{
    return mapping::rowColumns(recentConnectionsBindings, m_fields);
}

QString RecentConnection::toString() const
{
    return mapping::rowText(u"RecentConnection"_s, recentConnectionsBindings, m_fields);
}

QByteArray RecentConnection::toJson() const
{
    return mapping::rowJson(recentConnectionsBindings, m_fields);
}

size_t qHash(const RecentConnection& row, size_t seed)
{
    return mapping::hashFields(recentConnectionsBindings, row.fields(), seed);
}

RecentConnectionsCompanion RecentConnectionsCompanion::insert(
    QString kind, QString address, QDateTime lastUsed)
{
    return insert(
        std::move(kind), std::move(address), std::move(lastUsed), RecentConnectionsCompanion {});
}

RecentConnectionsCompanion RecentConnectionsCompanion::insert(
    QString kind, QString address, QDateTime lastUsed, RecentConnectionsCompanion others)
{
    // These three replace whatever `others` holds for them, while `name` and `nodeNum` can only
    // come from `others`. `kind` and `address` are both strings, so swapping them at a call still
    // compiles.
    others.kind = std::move(kind);
    others.address = std::move(address);
    others.lastUsed = std::move(lastUsed);
    return others;
}

RecentConnectionsCompanion RecentConnectionsCompanion::copyWith(
    const RecentConnectionsCompanion& changes) const
{
    return mapping::copySlots(recentConnectionsBindings, *this, changes);
}

ColumnWrites RecentConnectionsCompanion::toColumns() const
{
    return mapping::slotWrites(recentConnectionsBindings, *this);
}

QString RecentConnectionsCompanion::toString() const
{
    return mapping::companionText(
        u"RecentConnectionsCompanion"_s, recentConnectionsBindings, *this);
}

const TableInfo& RecentConnectionsTable::info()
{
    // The key has two columns: one address under two kinds makes two rows, while a second plain
    // insert of the same pair conflicts with the first.
    static const TableInfo table = mapping::tableInfo(
        recentConnectionsBindings, u"recent_connections"_s, { u"kind"_s, u"address"_s });
    return table;
}

RecentConnectionsTable RecentConnectionsTable::createAlias(QString alias) const
{
    // Starts from a fresh table, so aliasing an already aliased one replaces the name and leaves
    // the source unchanged.
    RecentConnectionsTable aliased;
    aliased.m_alias = std::move(alias);
    return aliased;
}

RecentConnection RecentConnectionsTable::map(const ResultRow& row, QStringView tablePrefix) const
{
    return RecentConnection(
        mapping::readFields<RecentConnection::Fields>(recentConnectionsBindings, row, tablePrefix));
}

void RecentConnectionsTable::validateIntegrity(
    const RecentConnectionsCompanion& row, bool isInserting) const
{
    mapping::validateSlots(recentConnectionsBindings, info(), row, isInserting);
}

} // namespace korvane
