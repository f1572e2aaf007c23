/*
 * Maps the app_settings table between result rows, row values, partial rows and column writes. One
 * compile-time tuple of bindings ties each column description to its row field and its companion
 * slot, and the conversions, hashing and checks here pass that tuple to the shared mapping
 * helpers. A column missing from the tuple would therefore be missed by reading, writing and
 * validation alike.
 */
#include "data/database/app_settings_table.h"

#include "data/database/table_mapping.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    constexpr auto appSettingsBindings = [] {
        using F = AppSetting::Fields;
        using C = AppSettingsCompanion;
        using T = AppSettingsTable;
        return std::make_tuple(mapping::field<&T::key>(&F::key, &C::key),
            mapping::field<&T::value>(&F::value, &C::value));
    }();

} // namespace

QList<std::pair<QString, SqlValue>> AppSetting::toColumns() const
{
    return mapping::rowColumns(appSettingsBindings, m_fields);
}

QString AppSetting::toString() const
{
    return mapping::rowText(u"AppSetting"_s, appSettingsBindings, m_fields);
}

QByteArray AppSetting::toJson() const { return mapping::rowJson(appSettingsBindings, m_fields); }

size_t qHash(const AppSetting& row, size_t seed)
{
    return mapping::hashFields(appSettingsBindings, row.fields(), seed);
}

AppSettingsCompanion AppSettingsCompanion::insert(QString key, QString value)
{
    AppSettingsCompanion row;
    row.key = std::move(key);
    row.value = std::move(value);
    return row;
}

AppSettingsCompanion AppSettingsCompanion::copyWith(const AppSettingsCompanion& changes) const
{
    return mapping::copySlots(appSettingsBindings, *this, changes);
}

ColumnWrites AppSettingsCompanion::toColumns() const
{
    return mapping::slotWrites(appSettingsBindings, *this);
}

QString AppSettingsCompanion::toString() const
{
    return mapping::companionText(u"AppSettingsCompanion"_s, appSettingsBindings, *this);
}

const TableInfo& AppSettingsTable::info()
{
    // Built on the first call and kept for the whole run; C++ makes this initialisation
    // thread-safe, and aliasedName() can return a reference into it.
    static const TableInfo table
        = mapping::tableInfo(appSettingsBindings, u"app_settings"_s, { u"key"_s });
    return table;
}

AppSettingsTable AppSettingsTable::createAlias(QString alias) const
{
    // Starts from a fresh table, so aliasing an alias replaces the name, and this object stays
    // unchanged.
    AppSettingsTable aliased;
    aliased.m_alias = std::move(alias);
    return aliased;
}

AppSetting AppSettingsTable::map(const ResultRow& row, QStringView tablePrefix) const
{
    return AppSetting(
        mapping::readFields<AppSetting::Fields>(appSettingsBindings, row, tablePrefix));
}

void AppSettingsTable::validateIntegrity(const AppSettingsCompanion& row, bool isInserting) const
{
    // Passes isInserting on because an update may leave out key or value, while an insert may not.
    mapping::validateSlots(appSettingsBindings, info(), row, isInserting);
}

} // namespace korvane
