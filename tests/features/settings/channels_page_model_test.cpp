#include "../../app/app_fixture.h"

#include "app/chat_providers.h"
#include "features/settings/channels/channels_page_model.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    MeshChannel channelsListRow(qint64 index, qint64 role, const QString& name = {},
        std::optional<QByteArray> psk = QByteArray(1, '\x01'))
    {
        return MeshChannel(MeshChannel::Fields { index, name, role, std::move(psk), std::nullopt });
    }

    struct ChannelsListCase {
        const char* name;
        QList<MeshChannel> channels;
        AsyncValue<QString> preset;
        QList<ChannelsPageRow> rows;
        QString addLocation;
    };

    class ChannelsPageModelTest : public test::AppFixture {
    protected:
        // The stored table and preset name the page sees from now on.
        void showChannels(const AsyncValue<QList<MeshChannel>>& channels,
            const AsyncValue<QString>& preset = AsyncValue<QString>::loading())
        {
            if (!channelsListOverridden) {
                container->overrideValue(channelsProvider, channels);
                container->overrideValue(presetNameProvider, preset);
                channelsListOverridden = true;
                return;
            }
            container->set(channelsProvider, channels);
            container->set(presetNameProvider, preset);
        }

        bool channelsListOverridden = false;
    };

    // What the list shows for the stored table: active slots only, by index, their titles,
    // subtitles and locks, and the slot a new channel goes to.
    TEST_F(ChannelsPageModelTest, RowsAndTheFreeSlot)
    {
        const QByteArray strongKey(16, '\x2a');
        QList<MeshChannel> allEight;
        allEight << channelsListRow(0, 1);
        for (qint64 index = 1; index < 8; ++index)
            allEight << channelsListRow(index, 2, u"c"_s + QString::number(index));
        QList<ChannelsPageRow> allEightRows { { 0, u"LongFast"_s, u"Первичный"_s, false } };
        for (qint64 index = 1; index < 8; ++index)
            allEightRows << ChannelsPageRow { index, u"c"_s + QString::number(index), u"Второй"_s,
                false };

        const ChannelsListCase cases[] = {
            { "unnamed primary and a named secondary, preset unknown",
                { channelsListRow(0, 1), channelsListRow(1, 2, u"Дача"_s) },
                AsyncValue<QString>::loading(),
                { { 0, u"LongFast"_s, u"Первичный"_s, false },
                    { 1, u"Дача"_s, u"Второй"_s, false } },
                u"/settings/channels/2?new=1"_s },
            { "stored preset names the primary; keys of 16, 2, 0 bytes and none",
                { channelsListRow(0, 1, {}, strongKey),
                    channelsListRow(1, 2, u"a"_s, QByteArray("ab")),
                    channelsListRow(2, 2, u"b"_s, QByteArray()),
                    channelsListRow(3, 2, u"c"_s, std::nullopt) },
                AsyncValue<QString>::data(u"MediumSlow"_s),
                { { 0, u"MediumSlow"_s, u"Первичный"_s, true }, { 1, u"a"_s, u"Второй"_s, true },
                    { 2, u"b"_s, u"Второй"_s, false }, { 3, u"c"_s, u"Второй"_s, false } },
                u"/settings/channels/4?new=1"_s },
            { "unnamed secondary in slot 4, rows out of order, an unknown role",
                { channelsListRow(4, 2), channelsListRow(0, 1), channelsListRow(6, 7, u"x"_s) },
                AsyncValue<QString>::loading(),
                { { 0, u"LongFast"_s, u"Первичный"_s, false },
                    { 4, u"Channel 4"_s, u"Второй"_s, false }, { 6, u"x"_s, u"Второй"_s, false } },
                u"/settings/channels/1?new=1"_s },
            { "all eight active: no add row", allEight, AsyncValue<QString>::loading(),
                allEightRows, QString() },
            { "slot 3 disabled after 1 and 2: opened as new",
                { channelsListRow(0, 1), channelsListRow(1, 2, u"a"_s),
                    channelsListRow(2, 2, u"b"_s), channelsListRow(3, 0, u"old"_s) },
                AsyncValue<QString>::loading(),
                { { 0, u"LongFast"_s, u"Первичный"_s, false }, { 1, u"a"_s, u"Второй"_s, false },
                    { 2, u"b"_s, u"Второй"_s, false } },
                u"/settings/channels/3?new=1"_s },
            { "markup in a stored name is kept as it is", { channelsListRow(0, 1, u"<b>x</b>"_s) },
                AsyncValue<QString>::loading(), { { 0, u"<b>x</b>"_s, u"Первичный"_s, false } },
                u"/settings/channels/1?new=1"_s },
        };
        for (const ChannelsListCase& c : cases) {
            SCOPED_TRACE(c.name);
            showChannels(AsyncValue<QList<MeshChannel>>::data(c.channels), c.preset);
            ChannelsPageModel model(*container);
            EXPECT_EQ(model.rows(), c.rows);
            EXPECT_EQ(model.addLocation(), c.addLocation);
            ASSERT_EQ(model.rowCount(), c.rows.size());
            if (!c.rows.isEmpty()) {
                const QModelIndex first = model.index(0);
                EXPECT_EQ(model.data(first, ChannelsPageModel::LocationRole).toString(),
                    ChannelsPageModel::editLocation(c.rows.first().index));
            }
        }
        EXPECT_EQ(ChannelsPageModel::editLocation(5), u"/settings/channels/5"_s);
    }

    // While the table is loading or cannot be read: no rows, slot 1 offered, share and import
    // still there.
    TEST_F(ChannelsPageModelTest, LoadingOrFailedTableShowsNoRows)
    {
        const AsyncValue<QList<MeshChannel>> states[] = {
            AsyncValue<QList<MeshChannel>>::loading(),
            AsyncValue<QList<MeshChannel>>::failure(u"Диск недоступен"_s),
        };
        for (const auto& state : states) {
            showChannels(state);
            ChannelsPageModel model(*container);
            EXPECT_EQ(model.rowCount(), 0);
            EXPECT_EQ(model.addLocation(), u"/settings/channels/1?new=1"_s);
            EXPECT_EQ(model.shareLocation(), u"/settings/channels/share"_s);
            EXPECT_EQ(model.importLocation(), u"/settings/channels/import"_s);
        }
    }

    // A newer table is merged by slot: a kept row is changed in place, a new one inserted, a
    // disabled one removed; the add row follows.
    TEST_F(ChannelsPageModelTest, NewerTablesAreMergedBySlot)
    {
        showChannels(AsyncValue<QList<MeshChannel>>::data(
            { channelsListRow(0, 1), channelsListRow(1, 2, u"Дача"_s) }));
        ChannelsPageModel model(*container);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy add(&model, &ChannelsPageModel::addLocationChanged);

        showChannels(AsyncValue<QList<MeshChannel>>::data({ channelsListRow(0, 1),
                         channelsListRow(1, 2, u"Дача"_s, QByteArray(32, 'k')),
                         channelsListRow(2, 2, u"Лес"_s) }),
            AsyncValue<QString>::data(u"ShortFast"_s));
        EXPECT_EQ(model.rows().size(), 3);
        EXPECT_EQ(model.rows().at(0).title, u"ShortFast"_s);
        EXPECT_TRUE(model.rows().at(1).locked);
        EXPECT_EQ(model.addLocation(), u"/settings/channels/3?new=1"_s);
        EXPECT_EQ(inserted.count(), 1);
        EXPECT_GE(changed.count(), 2);

        showChannels(AsyncValue<QList<MeshChannel>>::data(
                         { channelsListRow(0, 1), channelsListRow(1, 0, u"Дача"_s) }),
            AsyncValue<QString>::data(u"ShortFast"_s));
        EXPECT_EQ(model.rows().size(), 1);
        EXPECT_EQ(model.addLocation(), u"/settings/channels/1?new=1"_s);
        EXPECT_EQ(removed.count(), 1);
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(add.count(), 2);
    }

} // namespace
} // namespace korvane
