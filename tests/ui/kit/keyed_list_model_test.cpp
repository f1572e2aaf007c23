#include "ui/kit/keyed_list_model.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QStringList>

#include <algorithm>

#include <gtest/gtest.h>

#include <map>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // Rows written as "key" or "key=value" in the cases below.
    struct Row {
        QString key;
        QString value;

        friend bool operator==(const Row&, const Row&) = default;
    };

    QList<Row> rowsOf(const QString& text)
    {
        QList<Row> rows;
        for (const QString& item : text.split(u' ', Qt::SkipEmptyParts)) {
            const qsizetype equals = item.indexOf(u'=');
            rows << (equals < 0 ? Row { item, {} }
                                : Row { item.left(equals), item.mid(equals + 1) });
        }
        return rows;
    }

    QString textOf(const QList<Row>& rows)
    {
        QStringList items;
        for (const Row& row : rows)
            items << (row.value.isEmpty() ? row.key : row.key + u'=' + row.value);
        return items.join(u' ');
    }

    class TestRows final : public KeyedListModel {
    public:
        int rowCount(const QModelIndex& parent = {}) const override
        {
            return parent.isValid() ? 0 : int(m_rows.size());
        }
        QVariant data(const QModelIndex& index, int role) const override
        {
            if (!checkIndex(index, CheckIndexOption::IndexIsValid))
                return {};
            const Row& row = m_rows.at(index.row());
            if (role == Qt::UserRole)
                return row.key;
            return role == Qt::DisplayRole ? QVariant(row.value) : QVariant();
        }
        void setRows(const QList<Row>& rows)
        {
            applyRows(m_rows, rows, [](const Row& row) { return row.key; });
        }
        const QList<Row>& rows() const { return m_rows; }

    private:
        QList<Row> m_rows;
    };

    // What one setRows() announced, as "+a..b" insertions, "-a..b" removals, "m:from>to" moves
    // and "c:i" changes, in order.
    struct Recorder {
        explicit Recorder(TestRows& model)
        {
            QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                [this](const QModelIndex&, int first, int last) {
                    seen << u"+%1..%2"_s.arg(first).arg(last);
                });
            QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model,
                [this](const QModelIndex&, int first, int last) {
                    seen << u"-%1..%2"_s.arg(first).arg(last);
                });
            QObject::connect(&model, &QAbstractItemModel::rowsMoved, &model,
                [this](const QModelIndex&, int from, int, const QModelIndex&, int to) {
                    seen << u"m:%1>%2"_s.arg(from).arg(to);
                });
            QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                    EXPECT_EQ(topLeft.row(), bottomRight.row());
                    seen << u"c:%1"_s.arg(topLeft.row());
                });
            QObject::connect(
                &model, &QAbstractItemModel::modelReset, &model, [this] { seen << u"reset"_s; });
            QObject::connect(&model, &QAbstractItemModel::layoutChanged, &model,
                [this] { seen << u"layout"_s; });
            QObject::connect(&model, &KeyedListModel::countChanged, &model, [this] { ++counts; });
        }
        QStringList seen;
        int counts = 0;
    };

    struct DiffCase {
        const char* name;
        QString before;
        QString after;
        // The rows after the diff; `after` itself when empty.
        QString expected;
        // The announcements, when this case pins them; "*" leaves them free.
        QString announced;
    };

    TEST(KeyedListModelTest, AppliesEveryChangeByKeyWithoutReset)
    {
        const DiffCase cases[] = {
            { "into an empty list", u""_s, u"a b c"_s, {}, u"+0..2"_s },
            { "insert at the front", u"b c"_s, u"a b c"_s, {}, u"+0..0"_s },
            { "insert a run in the middle", u"a d"_s, u"a b c d"_s, {}, u"+1..2"_s },
            { "append older rows", u"a b"_s, u"a b c d e"_s, {}, u"+2..4"_s },
            { "remove the first", u"a b c"_s, u"b c"_s, {}, u"-0..0"_s },
            { "remove two runs", u"a b c d e"_s, u"a c e"_s, {}, u"-3..3 -1..1"_s },
            { "remove everything", u"a b c"_s, u""_s, {}, u"-0..2"_s },
            { "change one value", u"a=1 b=1 c=1"_s, u"a=1 b=2 c=1"_s, {}, u"c:1"_s },
            { "move the last to the front", u"a b c"_s, u"c a b"_s, {}, u"m:2>0"_s },
            { "move the first to the end", u"a b c"_s, u"b c a"_s, {}, u"m:1>0 m:2>1"_s },
            { "reverse", u"a b c d"_s, u"d c b a"_s, {}, u"*"_s },
            { "move and change", u"a=1 b=1 c=1"_s, u"c=2 a=1 b=1"_s, {}, u"m:2>0 c:0"_s },
            { "all at once", u"a b=1 c d e"_s, u"x e b=2 y a"_s, {}, u"*"_s },
            { "a repeated key keeps its first row", u"a b"_s, u"b=1 a b=2 c"_s, u"b=1 a c"_s,
                u"*"_s },
            { "nothing changes", u"a=1 b=2"_s, u"a=1 b=2"_s, {}, u""_s },
        };
        for (const DiffCase& diff : cases) {
            SCOPED_TRACE(diff.name);
            TestRows model;
            QAbstractItemModelTester tester(
                &model, QAbstractItemModelTester::FailureReportingMode::Fatal);
            model.setRows(rowsOf(diff.before));

            // Every kept row must follow its key through moves, as a delegate does.
            std::map<QString, QPersistentModelIndex> kept;
            for (int i = 0; i < model.rowCount(); ++i)
                kept.emplace(model.rows().at(i).key, QPersistentModelIndex(model.index(i)));

            Recorder recorder(model);
            model.setRows(rowsOf(diff.after));

            const QString expected = diff.expected.isEmpty() ? diff.after : diff.expected;
            EXPECT_EQ(textOf(model.rows()), expected);
            EXPECT_FALSE(recorder.seen.contains(u"reset"_s));
            EXPECT_FALSE(recorder.seen.contains(u"layout"_s));
            if (diff.announced != u"*"_s) {
                EXPECT_EQ(recorder.seen.join(u' '), diff.announced);
            }
            EXPECT_EQ(recorder.counts, rowsOf(diff.before).size() == model.rowCount() ? 0 : 1);
            for (const auto& [key, index] : kept) {
                const bool stays = std::any_of(model.rows().begin(), model.rows().end(),
                    [&](const Row& row) { return row.key == key; });
                EXPECT_EQ(index.isValid(), stays) << key.toStdString();
                if (stays) {
                    EXPECT_EQ(index.data(Qt::UserRole).toString(), key);
                }
            }
        }
    }

    // Rows kept by the caller between two diffs (a cache) and handed in again compare by their
    // shared data: an equal row handed in replaces the shown one without an announcement, so a
    // list rebuilt with equal values once does not compare them member by member after every
    // later diff.
    TEST(KeyedListModelTest, AnEqualRowHandedInIsTakenWithoutAnnouncement)
    {
        TestRows model;
        model.setRows(rowsOf(u"a=1 b=2 c=3"_s));
        // Equal values in data of their own, as rows worked out again would be.
        const QList<Row> rebuilt = rowsOf(u"b=2 a=1 c=3"_s);
        Recorder recorder(model);
        model.setRows(rebuilt);

        EXPECT_EQ(recorder.seen.join(u' '), u"m:1>0"_s);
        ASSERT_EQ(model.rows().size(), rebuilt.size());
        for (qsizetype i = 0; i < rebuilt.size(); ++i) {
            EXPECT_EQ(model.rows().at(i).value.constData(), rebuilt.at(i).value.constData())
                << rebuilt.at(i).key.toStdString();
        }
    }

    // While the order is held, the rows shown take their new contents in place and none of them
    // moves or goes; new rows come in at the end, below every row shown. Letting go applies the
    // newest rows in one batch.
    TEST(KeyedListModelTest, AHeldOrderKeepsEveryRowInPlaceUntilLetGo)
    {
        struct Case {
            const char* name;
            QString before;
            // Handed in one after another while held; the last one is shown after the release.
            QStringList updates;
            QString shownWhileHeld;
            QString announcedWhileHeld;
            QString announcedOnRelease;
        };
        const Case cases[] = {
            { "a row heard again waits to move up", u"a b c d"_s, { u"c a b d"_s }, u"a b c d"_s,
                u""_s, u"m:2>0"_s },
            { "contents change in place", u"a=1 b=1 c=1"_s, { u"c=2 a=1 b=3"_s }, u"a=1 b=3 c=2"_s,
                u"c:1 c:2"_s, u"m:2>0"_s },
            { "a new row comes in below and a gone row stays", u"a b c"_s, { u"x a c"_s },
                u"a b c x"_s, u"+3..3"_s, u"-1..1 m:2>0"_s },
            { "new rows come in below in their order", u"a b"_s, { u"y a x=1 b"_s }, u"a b y x=1"_s,
                u"+2..3"_s, u"m:2>0 m:3>2"_s },
            { "a row come in takes its new contents in place", u"a b"_s,
                { u"x=1 a b"_s, u"y x=2 a b"_s }, u"a b x=2 y"_s, u"+2..2 c:2 +3..3"_s,
                u"m:3>0 m:3>1"_s },
            { "the newest rows win", u"a b c"_s, { u"b a c"_s, u"c b a=2"_s }, u"a=2 b c"_s,
                u"c:0"_s, u"m:2>0 m:2>1"_s },
            { "back to the order shown", u"a b c"_s, { u"b a c"_s, u"a b c"_s }, u"a b c"_s, u""_s,
                u""_s },
            { "emptied", u"a b"_s, { u""_s }, u"a b"_s, u""_s, u"-0..1"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            TestRows model;
            QAbstractItemModelTester tester(
                &model, QAbstractItemModelTester::FailureReportingMode::Fatal);
            model.setRows(rowsOf(c.before));
            model.setOrderHeld(true);

            Recorder held(model);
            for (const QString& update : c.updates)
                model.setRows(rowsOf(update));
            EXPECT_EQ(textOf(model.rows()), c.shownWhileHeld);
            EXPECT_EQ(held.seen.join(u' '), c.announcedWhileHeld);
            EXPECT_EQ(held.counts, held.seen.filter(u"+"_s).size());

            Recorder released(model);
            model.setOrderHeld(false);
            EXPECT_EQ(textOf(model.rows()), c.updates.last());
            EXPECT_EQ(released.seen.join(u' '), c.announcedOnRelease);
            EXPECT_FALSE(model.hasWaitingRows());
        }
    }

    // A change the user made himself goes past the hold at once; the hold stays for what follows.
    TEST(KeyedListModelTest, WaitingRowsAppliedAtOnceLeaveTheOrderHeld)
    {
        TestRows model;
        model.setRows(rowsOf(u"a b c"_s));
        model.setOrderHeld(true);
        model.setRows(rowsOf(u"c b"_s));
        ASSERT_TRUE(model.hasWaitingRows());
        model.applyWaitingRows();
        EXPECT_EQ(textOf(model.rows()), u"c b"_s);
        EXPECT_TRUE(model.isOrderHeld());
        EXPECT_FALSE(model.hasWaitingRows());

        model.setRows(rowsOf(u"b c"_s));
        EXPECT_EQ(textOf(model.rows()), u"c b"_s);
        model.setOrderHeld(false);
        EXPECT_EQ(textOf(model.rows()), u"b c"_s);
    }

} // namespace
} // namespace korvane
