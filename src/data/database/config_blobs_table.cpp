/*
 * Maps the config_blobs table between result rows, immutable ConfigBlob values and partial rows
 * for writing. A partial row can start from insert(), be adjusted with copyWith() and become
 * column writes in toColumns(). That last step does not call validateIntegrity(), so the check is
 * a separate call to make before writing.
 */
#include "data/database/config_blobs_table.h"

#include "data/database/table_mapping.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    constexpr auto configBlobsBindings = [] {
        using F = ConfigBlob::Fields;
        using C = ConfigBlobsCompanion;
        using T = ConfigBlobsTable;
        return std::make_tuple(mapping::field<&T::key>(&F::key, &C::key),
            mapping::field<&T::data>(&F::data, &C::data),
            mapping::field<&T::updated>(&F::updated, &C::updated));
    }();

} // namespace

QList<std::pair<QString, SqlValue>> ConfigBlob::toColumns() const
{
    return mapping::rowColumns(configBlobsBindings, m_fields);
}

QString ConfigBlob::toString() const
{
    return mapping::rowText(u"ConfigBlob"_s, configBlobsBindings, m_fields);
}

QByteArray ConfigBlob::toJson() const { return mapping::rowJson(configBlobsBindings, m_fields); }

size_t qHash(const ConfigBlob& row, size_t seed)
{
    return mapping::hashFields(configBlobsBindings, row.fields(), seed);
}

// All three columns are NOT NULL without a default, so each one is a parameter. The slots start
// out absent, and each assignment makes one given.
ConfigBlobsCompanion ConfigBlobsCompanion::insert(QString key, QByteArray data, QDateTime updated)
{
    ConfigBlobsCompanion row;
    row.key = std::move(key);
    row.data = std::move(data);
    row.updated = std::move(updated);
    return row;
}

// An absent slot in the changes means "keep", so this cannot turn a given slot back into an absent
// one.
ConfigBlobsCompanion ConfigBlobsCompanion::copyWith(const ConfigBlobsCompanion& changes) const
{
    return mapping::copySlots(configBlobsBindings, *this, changes);
}

ColumnWrites ConfigBlobsCompanion::toColumns() const
{
    return mapping::slotWrites(configBlobsBindings, *this);
}

QString ConfigBlobsCompanion::toString() const
{
    return mapping::companionText(u"ConfigBlobsCompanion"_s, configBlobsBindings, *this);
}

const TableInfo& ConfigBlobsTable::info()
{
    static const TableInfo table
        = mapping::tableInfo(configBlobsBindings, u"config_blobs"_s, { u"key"_s });
    return table;
}

ConfigBlobsTable ConfigBlobsTable::createAlias(QString alias) const
{
    // Only the alias is set: actualTableName() still returns config_blobs, and an empty alias
    // makes aliasedName() fall back to it.
    ConfigBlobsTable aliased;
    aliased.m_alias = std::move(alias);
    return aliased;
}

// The table's own alias is not applied here; to read columns named under an alias, pass it as the
// prefix.
ConfigBlob ConfigBlobsTable::map(const ResultRow& row, QStringView tablePrefix) const
{
    return ConfigBlob(
        mapping::readFields<ConfigBlob::Fields>(configBlobsBindings, row, tablePrefix));
}

void ConfigBlobsTable::validateIntegrity(const ConfigBlobsCompanion& row, bool isInserting) const
{
    mapping::validateSlots(configBlobsBindings, info(), row, isInserting);
}

} // namespace korvane
