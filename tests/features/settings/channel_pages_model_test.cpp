#include "../../app/app_fixture.h"

#include "app/app_router.h"
#include "app/chat_providers.h"
#include "app/service_providers.h"
#include "core/proto/message_codec.h"
#include "data/database/result_row.h"
#include "data/settings/channel_link.h"
#include "data/settings/channel_link_error.h"
#include "features/settings/channels/channel_import_page_model.h"
#include "features/settings/channels/channel_import_rows_model.h"
#include "features/settings/channels/channel_scan_page_model.h"
#include "features/settings/channels/channel_share_page_model.h"
#include "features/settings/channels/channel_share_rows_model.h"
#include "ui/kit/toasts.h"

#include "support/fake_qr_scanner.h"

#include "meshtastic/admin.pb.h"
#include "meshtastic/portnums.pb.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::FakeRadio;

    meshtastic::Channel channelPagesSlot(
        int index, meshtastic::Channel::Role role, const std::string& name, int keyBytes = 16)
    {
        meshtastic::Channel channel;
        channel.set_index(index);
        channel.set_role(role);
        channel.mutable_settings()->set_name(name);
        channel.mutable_settings()->set_psk(std::string(keyBytes, char('k' + index)));
        return channel;
    }

    // A channel set of `names` (keys of 32 bytes, "" for the default key) with LoRa settings when
    // `lora`.
    meshtastic::ChannelSet channelPagesSet(const QStringList& names, bool lora = true)
    {
        meshtastic::ChannelSet set;
        for (const QString& name : names) {
            meshtastic::ChannelSettings* settings = set.add_settings();
            settings->set_name(name.toStdString());
            settings->set_psk(name.isEmpty() ? std::string(1, '\x01') : std::string(32, 'z'));
        }
        if (lora) {
            set.mutable_lora_config()->set_region(meshtastic::Config_LoRaConfig_RegionCode_EU_868);
            set.mutable_lora_config()->set_use_preset(true);
            set.mutable_lora_config()->set_hop_limit(5);
            set.mutable_lora_config()->set_tx_power(1);
        }
        return set;
    }

    QString channelPagesLink(const QStringList& names, bool add = false, bool lora = true)
    {
        return ChannelLink::encode(channelPagesSet(names, lora), add);
    }

    class ChannelPagesModelTest : public test::AppFixture {
    protected:
        ChannelPagesModelTest()
        {
            realWriter = true;
            makeContainer();
        }

        void prepare() { ASSERT_TRUE(test::runTask(prepareNodeDb(*container)).finished); }

        // The admin messages the radio received, oldest first.
        static QList<meshtastic::AdminMessage> adminMessages(const FakeRadio& radio)
        {
            QList<meshtastic::AdminMessage> out;
            for (const meshtastic::MeshPacket& packet : radio.packets()) {
                if (packet.decoded().portnum() != meshtastic::ADMIN_APP)
                    continue;
                if (const auto admin = proto::tryFromBuffer<meshtastic::AdminMessage>(
                        QByteArray::fromStdString(packet.decoded().payload())))
                    out << *admin;
            }
            return out;
        }

        // Each admin message by its kind: "begin", "channel:<index>", "lora", "commit".
        static QStringList adminKinds(const FakeRadio& radio)
        {
            QStringList kinds;
            for (const meshtastic::AdminMessage& admin : adminMessages(radio)) {
                if (admin.has_begin_edit_settings())
                    kinds << u"begin"_s;
                else if (admin.has_set_channel())
                    kinds << u"channel:"_s + QString::number(admin.set_channel().index());
                else if (admin.has_set_config() && admin.set_config().has_lora())
                    kinds << u"lora"_s;
                else if (admin.has_commit_edit_settings())
                    kinds << u"commit"_s;
            }
            return kinds;
        }

        // The stored channels as "index|name|role".
        QStringList storedChannels()
        {
            return test::resultOf(database()->database().select(
                u"SELECT printf('%d|%s|%d', \"index\", name, role) FROM channels "
                u"ORDER BY \"index\""_s,
                {}, [](const ResultRow& row) { return row.value(0).text(); }));
        }

        std::optional<meshtastic::Config> storedLora()
        {
            const std::optional<ConfigBlob> blob
                = test::resultOf(database()->configBlob(u"config.lora"_s));
            if (!blob)
                return std::nullopt;
            return proto::tryFromBuffer<meshtastic::Config>(blob->data());
        }

        static QStringList toastTexts()
        {
            Toasts& toasts = *Toasts::instance();
            QStringList texts;
            for (int row = 0; row < toasts.rowCount(); ++row)
                texts << toasts.data(toasts.index(row), Toasts::TextRole).toString();
            return texts;
        }

        static void clearToasts()
        {
            Toasts& toasts = *Toasts::instance();
            while (toasts.rowCount() > 0)
                toasts.dismiss(toasts.data(toasts.index(0), Toasts::IdRole).toInt());
        }

        // Waits until `page` has seen `active` active channels on the radio (the channel table is a
        // live query, it arrives a moment after the page is made); the field is left empty.
        static bool seesChannels(ChannelImportPageModel& page, int active)
        {
            page.setText(channelPagesLink({ u"Проба"_s }, true));
            const QString expected = active >= 8
                ? u"Не хватает свободных слотов: нужно 1, свободно 0"_s
                : QString::number(active + 1) + u" of 8 channel slots will be used"_s;
            const bool seen = test::waitUntil(
                [&] { return page.slotsText() == expected || page.planError() == expected; });
            page.setText(QString());
            return seen;
        }

        // Confirms and runs an import; true when it ended within the wait.
        static bool imported(ChannelImportPageModel& model)
        {
            model.requestImport();
            model.answerImport(true);
            return test::waitUntil([&] { return !model.isImporting(); }, std::chrono::seconds(20));
        }
    };

    TEST_F(ChannelPagesModelTest, ShareSelectsOnceAndBuildsTheLink)
    {
        FakeRadio radio;
        radio.node().channels << channelPagesSlot(3, meshtastic::Channel::SECONDARY, "");
        connectToRadio(radio);
        ChannelSharePageModel share(*container);
        // The channels and the LoRa section are read apart; the link wants both.
        const auto linkHasLora = [&] {
            try {
                return ChannelLink::parse(share.link()).set.has_lora_config();
            } catch (const ChannelLinkError&) {
                return false;
            }
        };
        ASSERT_TRUE(test::waitUntil(
            [&] { return share.channels()->rows().size() == 3 && linkHasLora(); }));
        const QList<ChannelShareRowsModel::Row> rows = share.channels()->rows();
        EXPECT_EQ(rows.at(0), (ChannelShareRowsModel::Row { 0, u"LongFast"_s, true }));
        EXPECT_EQ(rows.at(1), (ChannelShareRowsModel::Row { 1, u"Дача"_s, true }));
        EXPECT_EQ(rows.at(2), (ChannelShareRowsModel::Row { 3, u"Channel 3"_s, true }));

        // Replace on: every ticked channel and the LoRa settings.
        share.toggle(3);
        ChannelLink full = ChannelLink::parse(share.link());
        EXPECT_FALSE(full.add);
        ASSERT_EQ(full.set.settings_size(), 2);
        EXPECT_EQ(full.set.settings(1).name(), "Дача");
        EXPECT_TRUE(full.set.has_lora_config());
        EXPECT_EQ(full.set.lora_config().region(), meshtastic::Config_LoRaConfig_RegionCode_EU_868);

        // Off: the add-only form without LoRa settings.
        QSignalSpy linkChanges(&share, &ChannelSharePageModel::linkChanged);
        share.setReplace(false);
        EXPECT_EQ(linkChanges.count(), 1);
        EXPECT_EQ(share.replaceSubtitle(), ChannelSharePageModel::replaceOffText());
        EXPECT_TRUE(share.link().contains(u"?add=true"_s));
        const ChannelLink added = ChannelLink::parse(share.link());
        EXPECT_TRUE(added.add);
        EXPECT_EQ(added.set.settings_size(), 2);
        EXPECT_FALSE(added.set.has_lora_config());

        // A channel that appears later is not ticked; one that is switched off leaves the link.
        meshtastic::FromRadio later;
        *later.mutable_channel() = channelPagesSlot(5, meshtastic::Channel::SECONDARY, "Later");
        radio.send(later);
        meshtastic::FromRadio off;
        *off.mutable_channel() = channelPagesSlot(1, meshtastic::Channel::DISABLED, "Дача");
        radio.send(off);
        ASSERT_TRUE(test::waitUntil([&] {
            const auto now = share.channels()->rows();
            return now.size() == 3 && now.last().index == 5;
        }));
        EXPECT_FALSE(share.channels()->rows().last().selected);
        EXPECT_EQ(ChannelLink::parse(share.link()).set.settings_size(), 1);

        // Nothing ticked: no link.
        share.toggle(0);
        EXPECT_TRUE(share.link().isEmpty());
    }

    TEST_F(ChannelPagesModelTest, ImportTextsAndPlans)
    {
        FakeRadio radio;
        connectToRadio(radio);
        ChannelImportPageModel page(*container);
        ASSERT_TRUE(seesChannels(page, 2));

        struct ImportCase {
            const char* name;
            QString text;
            QString error;
            QString planError;
            QString slotText;
        };
        const ImportCase cases[] = {
            { "blank", u"  \n "_s, {}, {}, {} },
            { "no link", u"https://example.org/page"_s, u"Это не ссылка на каналы Meshtastic"_s, {},
                {} },
            { "too long", u"meshtastic://e/#"_s + QString(16385, u'A'), u"Ссылка слишком длинная"_s,
                {}, {} },
            { "a megabyte", u"meshtastic://e/#"_s + QString(1 << 20, u'A'),
                u"Ссылка слишком длинная"_s, {}, {} },
            { "bad base64", u"meshtastic://e/#A*B="_s, u"Неверные данные каналов в ссылке"_s, {},
                {} },
            { "no channel set",
                u"meshtastic://e/#"_s
                    + QString::fromLatin1(QByteArray("\xff\xff\xff\xff")
                                              .toBase64(QByteArray::Base64UrlEncoding
                                                  | QByteArray::OmitTrailingEquals)),
                u"Не удалось прочитать данные каналов"_s, {}, {} },
            { "user info", u"https://user@"_s + channelPagesLink({ u"A"_s }).mid(8),
                u"Это не ссылка на каналы Meshtastic"_s, {}, {} },
            { "wrapped", u"<"_s + channelPagesLink({ u"A"_s, u""_s }) + u">"_s, {}, {},
                u"2 of 8 channel slots will be used"_s },
            { "duplicates", channelPagesLink({ u""_s, u""_s }), {},
                u"Имена каналов в ссылке повторяются"_s, {} },
            { "nine",
                channelPagesLink(
                    { u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s, u"8"_s, u"9"_s }),
                {}, u"В ссылке больше 8 каналов"_s, {} },
            { "no lora to replace", channelPagesLink({ u"A"_s }, false, false), {},
                u"В ссылке нет настроек LoRa — каналы можно только добавить"_s, {} },
            { "taken name", channelPagesLink({ u"Дача"_s }, true), {},
                u"На ноде уже есть канал «Дача»"_s, {} },
            { "added", channelPagesLink({ u"Лес"_s }, true), {}, {},
                u"3 of 8 channel slots will be used"_s },
        };
        for (const ImportCase& c : cases) {
            SCOPED_TRACE(c.name);
            page.setText(c.text);
            EXPECT_EQ(page.error(), c.error);
            EXPECT_EQ(page.hasLink(), c.error.isEmpty() && !c.text.trimmed().isEmpty());
            EXPECT_EQ(page.planError(), c.planError);
            EXPECT_EQ(page.slotsText(), c.slotText);
            EXPECT_EQ(page.canImport(), !c.slotText.isEmpty());
        }

        // Unnamed channels show "по умолчанию"; only keys of two bytes or more lock.
        page.setText(channelPagesLink({ u"<b>Лес</b>"_s, u""_s }));
        const QList<ChannelImportRowsModel::Row> rows = page.channels()->rows();
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows.at(0), (ChannelImportRowsModel::Row { 0, u"<b>Лес</b>"_s, true }));
        EXPECT_EQ(rows.at(1), (ChannelImportRowsModel::Row { 1, u"по умолчанию"_s, false }));
    }

    TEST_F(ChannelPagesModelTest, ModeFollowsTheLinkAndEveryNewText)
    {
        FakeRadio radio;
        radio.node().channels.clear();
        radio.node().channels << channelPagesSlot(0, meshtastic::Channel::PRIMARY, "");
        for (int i = 1; i < 8; ++i)
            radio.node().channels << channelPagesSlot(
                i, meshtastic::Channel::SECONDARY, "S" + std::to_string(i));
        connectToRadio(radio);
        ChannelImportPageModel page(*container);
        ASSERT_TRUE(seesChannels(page, 8));

        // Add-only: always added, replacing cannot be chosen.
        page.setText(channelPagesLink({ u"Новый"_s }, true));
        EXPECT_TRUE(page.isAddOnly());
        EXPECT_TRUE(page.isAddMode());
        page.chooseAdd(false);
        EXPECT_TRUE(page.isAddMode());
        EXPECT_EQ(page.explanation(), ChannelImportPageModel::addExplanation());
        EXPECT_EQ(page.planError(), u"Не хватает свободных слотов: нужно 1, свободно 0"_s);
        EXPECT_FALSE(page.canImport());

        // A full link replaces unless the user chooses to add; a new text (even the same one,
        // pasted again) goes back to replacing.
        const QString full = channelPagesLink({ u"Новый"_s });
        page.setText(full);
        EXPECT_FALSE(page.isAddMode());
        EXPECT_EQ(page.explanation(), ChannelImportPageModel::replaceExplanation());
        EXPECT_EQ(page.slotsText(), u"1 of 8 channel slots will be used"_s);
        page.chooseAdd(true);
        EXPECT_TRUE(page.isAddMode());
        EXPECT_FALSE(page.planError().isEmpty());
        page.setText(full);
        EXPECT_FALSE(page.isAddMode());
        EXPECT_TRUE(page.canImport());
    }

    TEST_F(ChannelPagesModelTest, ImportWaitsForTheRadio)
    {
        prepare();
        ChannelImportPageModel page(*container);
        page.setText(channelPagesLink({ u"Лес"_s }));
        EXPECT_TRUE(page.hasLink());
        EXPECT_TRUE(page.planError().isEmpty());
        EXPECT_FALSE(page.canImport());
        QSignalSpy asked(&page, &ChannelImportPageModel::confirmRequested);
        page.requestImport();
        EXPECT_EQ(asked.count(), 0);
    }

    TEST_F(ChannelPagesModelTest, ReplaceWritesEverySlotThenStores)
    {
        FakeRadio radio;
        connectToRadio(radio);
        clearToasts();
        ChannelImportPageModel page(*container);
        QSignalSpy closed(&page, &ChannelImportPageModel::closed);
        page.setText(channelPagesLink({ u"Лес"_s, u"Поле"_s }));
        ASSERT_TRUE(page.canImport());

        QSignalSpy asked(&page, &ChannelImportPageModel::confirmRequested);
        page.requestImport();
        ASSERT_EQ(asked.count(), 1);
        EXPECT_EQ(asked.first().at(0).toString(), u"Заменить каналы"_s);
        EXPECT_EQ(
            asked.first().at(1).toString(), u"Каналы и настройки LoRa на ноде будут заменены."_s);
        // No: nothing is sent.
        page.answerImport(false);
        EXPECT_FALSE(page.isImporting());

        // Until the commit is acknowledged the table is as the radio reported it.
        QStringList storedAtCommit;
        QObject::connect(&radio, &FakeRadio::messageReceived, &page, [&] {
            if (storedAtCommit.isEmpty() && adminKinds(radio).contains(u"commit"_s))
                storedAtCommit = storedChannels();
        });
        ASSERT_TRUE(imported(page));
        EXPECT_EQ(adminKinds(radio),
            (QStringList { u"begin"_s, u"channel:0"_s, u"channel:1"_s, u"channel:2"_s,
                u"channel:3"_s, u"channel:4"_s, u"channel:5"_s, u"channel:6"_s, u"channel:7"_s,
                u"lora"_s, u"commit"_s }));
        EXPECT_EQ(storedAtCommit, (QStringList { u"0||1"_s, u"1|Дача|2"_s }));
        EXPECT_TRUE(test::waitUntil([&] {
            return storedChannels().mid(0, 3)
                == QStringList { u"0|Лес|1"_s, u"1|Поле|2"_s, u"2||0"_s };
        }));
        const std::optional<meshtastic::Config> lora = storedLora();
        ASSERT_TRUE(lora);
        EXPECT_EQ(lora->lora().hop_limit(), 5u);
        EXPECT_EQ(toastTexts(), QStringList { u"Каналы сохранены"_s });
        EXPECT_EQ(closed.count(), 1);
    }

    TEST_F(ChannelPagesModelTest, RejectedMidwayStoresNothing)
    {
        FakeRadio radio;
        connectToRadio(radio);
        clearToasts();
        ChannelImportPageModel page(*container);
        QSignalSpy closed(&page, &ChannelImportPageModel::closed);
        const QString link = channelPagesLink({ u"Лес"_s });
        page.setText(link);
        // The radio takes the begin and three channels, then rejects the rest.
        QObject::connect(&radio, &FakeRadio::messageReceived, &page, [&] {
            if (adminKinds(radio).size() == 4)
                radio.setPacketAnswer(FakeRadio::PacketAnswer::reject, 1);
        });
        ASSERT_TRUE(imported(page));
        EXPECT_EQ(storedChannels(), (QStringList { u"0||1"_s, u"1|Дача|2"_s }));
        EXPECT_EQ(storedLora()->lora().hop_limit(), 0u);
        EXPECT_EQ(toastTexts(), QStringList { u"Нода не подтвердила"_s });
        EXPECT_EQ(closed.count(), 0);
        // The page keeps its content.
        EXPECT_EQ(page.text(), link);
        EXPECT_TRUE(page.canImport());
    }

    TEST_F(ChannelPagesModelTest, ImportThatFailsLeavesThePageAsItWas)
    {
        FakeRadio radio;
        connectToRadio(radio);
        clearToasts();
        ChannelImportPageModel page(*container);
        const QString link = channelPagesLink({ u"Лес"_s }, true);
        page.setText(link);
        // The link drops after the radio took the begin.
        QObject::connect(&radio, &FakeRadio::messageReceived, &page, [&] {
            if (adminKinds(radio).size() == 1) {
                radio.setPacketAnswer(FakeRadio::PacketAnswer::nothing);
                radio.stopListening();
                radio.closeConnections();
            }
        });
        ASSERT_TRUE(imported(page));
        EXPECT_EQ(page.text(), link);
        EXPECT_TRUE(page.hasLink());
        ASSERT_EQ(toastTexts().size(), 1);
        EXPECT_NE(toastTexts().first(), u"Каналы сохранены"_s);
        EXPECT_EQ(storedChannels(), (QStringList { u"0||1"_s, u"1|Дача|2"_s }));
    }

    TEST_F(ChannelPagesModelTest, ScanReturnsTheFirstChannelLinkOnce)
    {
        prepare();
        const std::shared_ptr<AppRouter> router = container->read(appRouterProvider);
        router->start(u"/settings/channels/import"_s);
        ChannelImportPageModel page(*container);
        page.setText(channelPagesLink({ u"Старый"_s }));
        page.chooseAdd(true);
        page.scan();
        const int scanKey = router->shownPageKey();
        EXPECT_TRUE(router->location().endsWith(u"#ChannelScanPage"_s));

        ChannelScanPageModel scan(*container);
        scan.setRouter(router.get());
        scan.setPageKey(scanKey);
        ASSERT_TRUE(platform.qrScanner->running);
        QSignalSpy scanned(&scan, &ChannelScanPageModel::scanned);
        const QString link = channelPagesLink({ u"Лес"_s });
        // Random bytes come through as replacement characters: no link, skipped.
        platform.qrScanner->detect({ QString(), u"hello"_s, u"\uFFFD\uFFFD\u0001"_s, link,
            channelPagesLink({ u"Второй"_s }) });
        ASSERT_EQ(scanned.count(), 1);
        EXPECT_EQ(scanned.first().first().toString(), link);
        EXPECT_TRUE(scan.isDone());
        EXPECT_FALSE(platform.qrScanner->running);
        scan.detect({ channelPagesLink({ u"Третий"_s }) });
        EXPECT_EQ(scanned.count(), 1);

        // The import page took the text and dropped the mode choice.
        EXPECT_EQ(router->location(), u"/settings/channels/import"_s);
        EXPECT_EQ(page.text(), link);
        EXPECT_FALSE(page.isAddMode());
    }

    TEST_F(ChannelPagesModelTest, CameraThatCannotStart)
    {
        prepare();
        platform.qrScanner->startError = u"noCamera"_s;
        ChannelScanPageModel scan(*container);
        EXPECT_EQ(scan.error(), u"Камера недоступна: noCamera"_s);
        EXPECT_FALSE(scan.isDone());
    }

    TEST_F(ChannelPagesModelTest, HintWithAndWithoutAWebHost)
    {
        EXPECT_EQ(ChannelImportPageModel::hintFor(u"example.org"_s), u"https://example.org/e/#…"_s);
        EXPECT_EQ(ChannelImportPageModel::hintFor(QString()), u"meshtastic://e/#…"_s);
    }

} // namespace
} // namespace korvane
