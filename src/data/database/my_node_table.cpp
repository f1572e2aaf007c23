/*
 * Binds each `my_node` column to its record field and companion slot in one compile-time tuple,
 * from which the mapping templates do the reading, writing, hashing and printing. A write goes
 * from a companion through validateIntegrity and toColumns; a read goes from a result row through
 * map to a record.
 */
#include "data/database/my_node_table.h"

#include "data/database/table_mapping.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    constexpr auto myNodeBindings = [] {
        using F = MyNodeRecord::Fields;
        using C = MyNodeCompanion;
        using T = MyNodeTable;
        // id, myNodeNum and rebootCount are all qint64, so their types do not reveal a mixed-up
        // entry: each must name the same member three times.
        return std::make_tuple(mapping::field<&T::id>(&F::id, &C::id),
            mapping::field<&T::myNodeNum>(&F::myNodeNum, &C::myNodeNum),
            mapping::field<&T::rebootCount>(&F::rebootCount, &C::rebootCount),
            mapping::field<&T::firmwareVersion>(&F::firmwareVersion, &C::firmwareVersion),
            mapping::field<&T::metadata>(&F::metadata, &C::metadata));
    }();

} // namespace

QList<std::pair<QString, SqlValue>> MyNodeRecord::toColumns() const
{
    return mapping::rowColumns(myNodeBindings, m_fields);
}

QString MyNodeRecord::toString() const
{
    return mapping::rowText(u"MyNodeRecord"_s, myNodeBindings, m_fields);
}

QByteArray MyNodeRecord::toJson() const { return mapping::rowJson(myNodeBindings, m_fields); }

size_t qHash(const MyNodeRecord& row, size_t seed)
{
    return mapping::hashFields(myNodeBindings, row.fields(), seed);
}

MyNodeCompanion MyNodeCompanion::insert(qint64 myNodeNum)
{
    // The other slots start absent: insert(42) gives only my_node_num, and the remaining columns
    // have a default or are nullable.
    return insert(std::move(myNodeNum), MyNodeCompanion {});
}

MyNodeCompanion MyNodeCompanion::insert(qint64 myNodeNum, MyNodeCompanion others)
{
    // The argument wins over a number already in `others`: insert(42, others) with 7 there yields
    // 42.
    others.myNodeNum = std::move(myNodeNum);
    return others;
}

MyNodeCompanion MyNodeCompanion::copyWith(const MyNodeCompanion& changes) const
{
    return mapping::copySlots(myNodeBindings, *this, changes);
}

ColumnWrites MyNodeCompanion::toColumns() const
{
    // For metadata, a given nullopt means NULL, while an absent slot leaves the column out of the
    // write.
    return mapping::slotWrites(myNodeBindings, *this);
}

QString MyNodeCompanion::toString() const
{
    return mapping::companionText(u"MyNodeCompanion"_s, myNodeBindings, *this);
}

const TableInfo& MyNodeTable::info()
{
    static const TableInfo table = mapping::tableInfo(myNodeBindings, u"my_node"_s, { u"id"_s });
    return table;
}

MyNodeTable MyNodeTable::createAlias(QString alias) const
{
    MyNodeTable aliased;
    aliased.m_alias = std::move(alias);
    return aliased;
}

MyNodeRecord MyNodeTable::map(const ResultRow& row, QStringView tablePrefix) const
{
    return MyNodeRecord(
        mapping::readFields<MyNodeRecord::Fields>(myNodeBindings, row, tablePrefix));
}

void MyNodeTable::validateIntegrity(const MyNodeCompanion& row, bool isInserting) const
{
    mapping::validateSlots(myNodeBindings, info(), row, isInserting);
}

} // namespace korvane
