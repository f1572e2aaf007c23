/*
 * Converts channel rows and partial rows to their stored and text forms, and reads rows back from
 * query results. One compile-time list pairs each column with its row field and its slot, and the
 * functions hand that list to shared mapping templates instead of naming the columns themselves.
 */
#include "data/database/channels_table.h"

#include "data/database/table_mapping.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // A new column needs an entry here as well as in the header: the functions below reach columns
    // only through this list.
    constexpr auto channelsBindings = [] {
        using F = MeshChannel::Fields;
        using C = ChannelsCompanion;
        using T = ChannelsTable;
        return std::make_tuple(mapping::field<&T::index>(&F::index, &C::index),
            mapping::field<&T::name>(&F::name, &C::name),
            mapping::field<&T::role>(&F::role, &C::role), mapping::field<&T::psk>(&F::psk, &C::psk),
            mapping::field<&T::settings>(&F::settings, &C::settings));
    }();

} // namespace

QList<std::pair<QString, SqlValue>> MeshChannel::toColumns() const
{
    return mapping::rowColumns(channelsBindings, m_fields);
}

QString MeshChannel::toString() const
{
    return mapping::rowText(u"MeshChannel"_s, channelsBindings, m_fields);
}

QByteArray MeshChannel::toJson() const { return mapping::rowJson(channelsBindings, m_fields); }

// QHash needs equal rows to hash alike, so nothing may enter the hash that operator== ignores.
size_t qHash(const MeshChannel& row, size_t seed)
{
    return mapping::hashFields(channelsBindings, row.fields(), seed);
}

ChannelsCompanion ChannelsCompanion::copyWith(const ChannelsCompanion& changes) const
{
    return mapping::copySlots(channelsBindings, *this, changes);
}

ColumnWrites ChannelsCompanion::toColumns() const
{
    return mapping::slotWrites(channelsBindings, *this);
}

QString ChannelsCompanion::toString() const
{
    return mapping::companionText(u"ChannelsCompanion"_s, channelsBindings, *this);
}

const TableInfo& ChannelsTable::info()
{
    // Built once, on the first call. Connection puts the address of the table description in its
    // keys for cached inserts and upserts, so pass this object on by reference and not as a copy.
    static const TableInfo table
        = mapping::tableInfo(channelsBindings, u"channels"_s, { u"index"_s });
    return table;
}

ChannelsTable ChannelsTable::createAlias(QString alias) const
{
    ChannelsTable aliased;
    aliased.m_alias = std::move(alias);
    return aliased;
}

MeshChannel ChannelsTable::map(const ResultRow& row, QStringView tablePrefix) const
{
    return MeshChannel(
        mapping::readFields<MeshChannel::Fields>(channelsBindings, row, tablePrefix));
}

void ChannelsTable::validateIntegrity(const ChannelsCompanion& row, bool isInserting) const
{
    mapping::validateSlots(channelsBindings, info(), row, isInserting);
}

} // namespace korvane
