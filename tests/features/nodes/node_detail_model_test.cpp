#include "features/nodes/node_detail_model.h"

#include "node_models_fixture.h"

#include "app/app_router.h"
#include "app/app_setting_keys.h"
#include "data/database/messages_table.h"
#include "data/mesh/hardware_catalog.h"
#include "features/nodes/node_actions_ui.h"
#include "features/nodes/open_node.h"
#include "mirror/mirror_config.h"
#include "ui/kit/clipboard.h"
#include "ui/kit/toasts.h"

#include "../../mirror/web_socket_peer.h"
#include "support/fake_link_opener.h"
#include "support/fake_radio.h"

#include <QSignalSpy>
#include <QTimeZone>
#include <QTest>

#include <cmath>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    using test::resultOf;
    using test::waitUntil;

    QString nodeDetailNewestToast()
    {
        Toasts& toasts = *Toasts::instance();
        return toasts.rowCount() == 0 ? QString()
                                      : toasts.data(toasts.index(0), Toasts::TextRole).toString();
    }

    QStringList nodeDetailRowTexts(const Node& node, const QDateTime& now)
    {
        QStringList texts;
        for (const auto& [label, value] : NodeDetailModel::detailRowsOf(node, now))
            texts << label + u'=' + value;
        return texts;
    }

    const QDateTime nodeDetailNow = QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);

    // The details card lists each fact under its condition, with the texts and number forms the
    // page shows.
    TEST(NodeDetailFactsTest, DetailRowsFollowTheRow)
    {
        struct Case {
            const char* name;
            std::function<void(Node::Fields&)> edit;
            QStringList contains;
            QStringList absent;
        };
        const Case cases[] = {
            { "a bare row", [](Node::Fields&) {},
                { u"Номер=42"_s, u"Источник=—"_s, u"Шифрование=нет ключа"_s },
                { u"Прошивка"_s, u"SNR"_s, u"Батарея"_s, u"Хопов"_s, u"Подпись"_s,
                    u"Сообщения"_s } },
            { "battery at 100 with volts",
                [](Node::Fields& f) {
                    f.batteryLevel = 100;
                    f.voltage = 4.1;
                },
                { u"Батарея=100%, 4.10 В"_s }, {} },
            { "external power",
                [](Node::Fields& f) {
                    f.batteryLevel = 101;
                    f.voltage = 4.1;
                },
                { u"Батарея=от сети, 4.10 В"_s }, {} },
            { "battery without volts", [](Node::Fields& f) { f.batteryLevel = 57; },
                { u"Батарея=57%"_s }, {} },
            { "snr rounds half away from zero",
                [](Node::Fields& f) { f.snr = 6.25; }, { u"SNR=6.3 дБ, хороший"_s }, {} },
            { "snr far below the preset's limit",
                [](Node::Fields& f) {
                    f.snr = -30;
                    f.modemPreset = u"LongFast"_s;
                },
                { u"SNR=-30.0 дБ, на грани"_s, u"Пресет=LongFast"_s }, {} },
            { "a snr that is not a number", [](Node::Fields& f) { f.snr = std::nan(""); }, {},
                { u"SNR"_s } },
            { "heard directly", [](Node::Fields& f) { f.hopsAway = 0; }, { u"Хопов=0"_s }, {} },
            { "radio figures",
                [](Node::Fields& f) {
                    f.rssi = -97;
                    f.channelUtilization = 12.345;
                    f.airUtilTx = 0.05;
                    f.uptimeSeconds = 3 * 3600 + 12 * 60;
                    f.firmwareVersion = u"2.6.11.60ec05e"_s;
                },
                { u"RSSI=-97 дБм"_s, u"ChUtil=12.3%"_s, u"AirUtil=0.1%"_s,
                    u"Аптайм=3 ч 12 мин"_s, u"Прошивка=2.6.11.60ec05e"_s },
                {} },
            { "keyed, signed, unmessagable, on both",
                [](Node::Fields& f) {
                    f.publicKey = QByteArray(32, 'k');
                    f.hasXeddsaSigned = true;
                    f.isUnmessagable = true;
                    f.onRadio = true;
                    f.onMirror = true;
                },
                { u"Шифрование=PKI"_s, u"Подпись=XEdDSA"_s, u"Сообщения=Неконтролируемый"_s,
                    u"Источник=Радио + Зеркало"_s },
                {} },
            { "an empty key is no key",
                [](Node::Fields& f) { f.publicKey = QByteArray(); },
                { u"Шифрование=нет ключа"_s }, {} },
            { "times",
                [](Node::Fields& f) {
                    f.firstHeard = nodeDetailNow.addDays(-3);
                    f.lastHeard = nodeDetailNow.addSecs(-300);
                },
                { u"Первое обнаружение=3 д назад"_s, u"Слышали=5 мин назад"_s }, {} },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Node::Fields fields;
            fields.num = 42;
            c.edit(fields);
            const QStringList rows = nodeDetailRowTexts(Node(fields), nodeDetailNow);
            EXPECT_TRUE(rows.first().startsWith(u"Роль="_s));
            EXPECT_TRUE(rows.at(1).startsWith(u"Модель="_s));
            for (const QString& row : c.contains)
                EXPECT_TRUE(rows.contains(row)) << row.toStdString() << " in "
                                                << rows.join(u" | "_s).toStdString();
            for (const QString& label : c.absent) {
                for (const QString& row : rows)
                    EXPECT_FALSE(row.startsWith(label + u'=')) << row.toStdString();
            }
        }
    }

    TEST(NodeDetailFactsTest, HeaderFactsLine)
    {
        struct Case {
            std::optional<qint64> hops;
            bool mqtt;
            bool heard;
            QString line;
        };
        const Case cases[] = {
            { 0, false, true, u"5 мин назад · напрямую"_s },
            { 3, true, true, u"5 мин назад · хопов: 3 · MQTT"_s },
            { std::nullopt, true, false, u"MQTT"_s },
            { std::nullopt, false, false, QString() },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.line.toStdString());
            Node::Fields fields;
            fields.num = 7;
            fields.hopsAway = c.hops;
            fields.viaMqtt = c.mqtt;
            if (c.heard)
                fields.lastHeard = nodeDetailNow.addSecs(-300);
            EXPECT_EQ(NodeDetailModel::factsLineOf(Node(fields), nodeDetailNow), c.line);
        }
    }

    // The altitude belongs to the node's own radio point; a mirror point says nothing of it.
    TEST(NodeDetailFactsTest, AltitudeOnlyUnderARadioPoint)
    {
        Node::Fields fields;
        fields.num = 7;
        fields.altitude = 120;
        const Node node(fields);
        EXPECT_EQ(NodeDetailModel::positionSubtitleOf(
                      node, ShownPosition { .lat = 55.7, .lon = 37.6 }, nodeDetailNow),
            u"высота 120 м"_s);
        EXPECT_EQ(NodeDetailModel::positionSubtitleOf(node,
                      ShownPosition { .lat = 55.7, .lon = 37.6, .mirror = true }, nodeDetailNow),
            QString());
        EXPECT_EQ(NodeDetailModel::positionSubtitleOf(node,
                      ShownPosition { .lat = 55.7, .lon = 37.6, .spoofed = true }, nodeDetailNow),
            u"вероятно, подменённая точка (зона глушилки)"_s);
    }

    // One toast text per outcome of a node command.
    TEST(NodeActionToastTest, TextsByOutcome)
    {
        struct Case {
            const char* name;
            std::exception_ptr error;
            bool confirmed;
            QString text;
        };
        const Case cases[] = {
            { "confirmed", {}, true, u"Готово"_s },
            { "refused", {}, false, u"Нода не подтвердила команду"_s },
            { "raised", std::make_exception_ptr(std::runtime_error("нет соединения с нодой")), false,
                u"нет соединения с нодой"_s },
            { "raised although confirmed",
                std::make_exception_ptr(std::runtime_error("у своей ноды нет координат")), true,
                u"у своей ноды нет координат"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(nodeActionToastText(c.error, c.confirmed, u"Готово"_s), c.text);
        }
        EXPECT_FALSE(nodeActionConfirmed(false));
        EXPECT_FALSE(nodeActionConfirmed(DeliveryResult(DeliveryStatus::disconnected)));
        EXPECT_FALSE(
            nodeActionConfirmed(TracerouteSent { 5, DeliveryResult(DeliveryStatus::disconnected) }));
    }

    // Wide windows show the node beside the list in place of the current location; narrow ones
    // push its page.
    TEST(OpenNodeTest, WideReplacesNarrowPushes)
    {
        EXPECT_EQ(OpenNode::location(42, true), u"/nodes/42"_s);
        EXPECT_EQ(OpenNode::location(4294967295u, false), u"/node/4294967295"_s);

        AppRouter router;
        router.start(u"/chat"_s);
        OpenNode::open(&router, 42, 600);
        EXPECT_EQ(router.location(), u"/node/42"_s);
        EXPECT_TRUE(router.canGoBack());
        router.back();
        EXPECT_EQ(router.location(), u"/chat"_s);

        OpenNode::open(&router, 42, 1280);
        EXPECT_EQ(router.location(), u"/nodes/42"_s);
        OpenNode::open(&router, 4294967296LL, 600);
        OpenNode::open(&router, -1, 600);
        EXPECT_EQ(router.location(), u"/nodes/42"_s);
    }

    class NodeDetailModelTest : public test::NodeModelsFixture {
    protected:
        NodeDetailModelTest()
        {
            container->overrideValue(platformServicesProvider, platform.services.get());
            prepare();
        }

        bool settle(NodeDetailModel& model)
        {
            return waitUntil([&] { return !model.isLoading(); });
        }
    };

    TEST_F(NodeDetailModelTest, TitleAndHeaderOfOddNames)
    {
        NodesCompanion blank = radioNode(42, QString());
        blank.shortName = QString();
        storeNode(blank);
        storeNode(radioNode(43, u"<b>Жирная</b> & <i>нода</i>"_s));

        NodeDetailModel model(*container);
        model.setNodeNum(42);
        ASSERT_TRUE(waitUntil([&] { return model.isFound(); }));
        EXPECT_EQ(model.title(), u"!0000002a"_s);
        EXPECT_EQ(model.idLine(), u"  !0000002a"_s);

        model.setNodeNum(43);
        ASSERT_TRUE(waitUntil([&] { return model.isFound(); }));
        EXPECT_EQ(model.title(), u"<b>Жирная</b> & <i>нода</i>"_s);
        EXPECT_EQ(model.idLine(), u"<b  !0000002b"_s);
    }

    TEST_F(NodeDetailModelTest, NumbersNoNodeCanHaveAreNotFound)
    {
        for (const double num : { 4294967296.0, -1.0, 1.5, std::nan("") }) {
            SCOPED_TRACE(num);
            NodeDetailModel model(*container);
            model.setNodeNum(num);
            EXPECT_FALSE(model.isLoading());
            EXPECT_FALSE(model.isFound());
            EXPECT_TRUE(model.errorText().isEmpty());
        }
        NodeDetailModel missing(*container);
        missing.setNodeNum(77);
        ASSERT_TRUE(settle(missing));
        EXPECT_FALSE(missing.isFound());
        EXPECT_EQ(missing.title(), u"!0000004d"_s);
    }

    TEST_F(NodeDetailModelTest, PositionCardOnlyForAFinitePoint)
    {
        NodesCompanion infinite = radioNode(50, u"Бесконечная"_s);
        infinite.latitude = std::numeric_limits<double>::infinity();
        infinite.longitude = 10.0;
        storeNode(infinite);
        NodesCompanion placed = radioNode(51, u"Стоящая"_s);
        placed.latitude = 55.751244;
        placed.longitude = 37.618423;
        placed.altitude = 150;
        storeNode(placed);

        NodeDetailModel model(*container);
        model.setNodeNum(50);
        ASSERT_TRUE(waitUntil([&] { return model.isFound(); }));
        EXPECT_FALSE(model.hasPosition());
        EXPECT_FALSE(model.canGoToMap());

        model.setNodeNum(51);
        ASSERT_TRUE(waitUntil([&] { return model.isFound(); }));
        EXPECT_TRUE(model.hasPosition());
        EXPECT_EQ(model.positionTitle(), u"55.75124, 37.61842"_s);
        EXPECT_EQ(model.positionSubtitle(), u"высота 150 м"_s);
        // Without an own node row there is no distance.
        EXPECT_EQ(model.ownDistanceText(), QString());
    }

    TEST_F(NodeDetailModelTest, NoteIsStoredTrimmed)
    {
        storeNode(radioNode(60, u"Заметная"_s));
        NodeDetailModel model(*container);
        model.setNodeNum(60);
        ASSERT_TRUE(waitUntil([&] { return model.isFound(); }));
        EXPECT_EQ(model.note(), QString());

        model.saveNote(u"  у реки \n"_s);
        ASSERT_TRUE(waitUntil([&] { return model.note() == u"у реки"_s; }));
        EXPECT_EQ(setting(AppSettingKeys::nodeNote(60)), u"у реки"_s);

        model.saveNote(u"   "_s);
        ASSERT_TRUE(waitUntil([&] { return model.note().isEmpty(); }));
        EXPECT_EQ(setting(AppSettingKeys::nodeNote(60)), QString());

        const QString long10k = QString(10 * 1024, u'ж');
        model.saveNote(long10k);
        ASSERT_TRUE(waitUntil([&] { return model.note() == long10k; }));
        EXPECT_EQ(setting(AppSettingKeys::nodeNote(60)), long10k);
    }

    TEST_F(NodeDetailModelTest, CopiesAndTheMapHandOff)
    {
        NodesCompanion keyed = radioNode(70, u"Ключница"_s);
        keyed.publicKey = QByteArray(32, 'k');
        keyed.latitude = 55.75;
        keyed.longitude = 37.61;
        storeNode(keyed);
        NodeDetailModel model(*container);
        model.setSiteAddress(u"https://mesh.example"_s);
        model.setNodeNum(70);
        ASSERT_TRUE(waitUntil([&] { return model.isFound(); }));

        model.copyPublicKey();
        EXPECT_EQ(Clipboard::text(), QString::fromLatin1(QByteArray(32, 'k').toBase64()));
        EXPECT_TRUE(Clipboard::text().endsWith(u'='));
        EXPECT_EQ(nodeDetailNewestToast(), u"Ключ скопирован"_s);

        model.copyCoordinates();
        EXPECT_EQ(Clipboard::text(), u"55.75000, 37.61000"_s);
        EXPECT_EQ(nodeDetailNewestToast(), u"Координаты скопированы"_s);

        ASSERT_TRUE(model.contactLink().startsWith(u"https://mesh.example/v/#"_s));
        model.copyContactLink();
        EXPECT_EQ(Clipboard::text(), model.contactLink());
        EXPECT_EQ(nodeDetailNewestToast(), u"Ссылка скопирована"_s);

        model.openInMaps();
        ASSERT_EQ(platform.linkOpener->opened.size(), 1);
        EXPECT_EQ(platform.linkOpener->opened.first(), QUrl(u"geo:55.75,37.61"_s));
    }

    // The board card exists only for catalogued boards; none of them has pictures yet.
    TEST_F(NodeDetailModelTest, BoardCardOnlyForCatalogModels)
    {
        ASSERT_FALSE(hardwareCatalog().isEmpty());
        const int catalogued = hardwareCatalog().firstKey();
        int unknown = 1;
        while (hardwareCatalog().contains(unknown))
            ++unknown;
        NodesCompanion known = radioNode(90, u"Плата"_s);
        known.hwModel = catalogued;
        storeNode(known);
        NodesCompanion other = radioNode(91, u"Самоделка"_s);
        other.hwModel = unknown;
        storeNode(other);

        NodeDetailModel model(*container);
        model.setNodeNum(90);
        ASSERT_TRUE(waitUntil([&] { return model.isFound(); }));
        EXPECT_TRUE(model.hasBoard());
        EXPECT_EQ(model.boardName(), hardwareCatalog().value(catalogued).name);
        EXPECT_FALSE(model.boardTitle().isEmpty());
        EXPECT_FALSE(model.boardDescription().isEmpty());
        EXPECT_TRUE(model.boardImages().isEmpty());

        model.setNodeNum(91);
        ASSERT_TRUE(waitUntil([&] { return model.isFound(); }));
        EXPECT_FALSE(model.hasBoard());
    }

    // A node without a key cannot be written to, unless a conversation with it exists already.
    TEST_F(NodeDetailModelTest, WritingNeedsAKeyOrAConversation)
    {
        storeNode(radioNode(80, u"Безключая"_s));
        NodeDetailModel model(*container);
        model.setNodeNum(80);
        ASSERT_TRUE(waitUntil([&] { return model.isFound(); }));
        EXPECT_FALSE(model.canWrite());
        EXPECT_TRUE(model.contactLink().isEmpty());

        resultOf(database()->database().insert(MessagesTable(),
            MessagesCompanion::insert(1, 80, 0x1234abcd, u"привет"_s, clock.now())));
        ASSERT_TRUE(waitUntil([&] { return model.canWrite(); }));

        AppRouter router;
        router.start(u"/nodes/80"_s);
        model.write(&router);
        EXPECT_EQ(router.location(), u"/chat/dm%3A80"_s);
    }

    // A mirror service on loopback answering one node's record.
    class NodeDetailMirrorTest : public NodeDetailModelTest {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(mirror.isListening());
            mirror.setPlainHandler(
                [this](const QByteArray& target) -> std::optional<test::WebSocketPeer::PlainAnswer> {
                    if (target == "/api/nodes/!0000000b")
                        return test::WebSocketPeer::PlainAnswer { 200,
                            R"({"node_id":"!0000000b","long_name":"Подробная","firmware_version":"2.6.11","modem_preset":"LongFast"})" };
                    return test::WebSocketPeer::PlainAnswer { 404, "{}" };
                });
            setSetting(MirrorConfig::addressKey(), u"http://127.0.0.1:%1"_s.arg(mirror.port()));
            setSetting(MirrorConfig::enabledKey(), u"true"_s);
            ASSERT_TRUE(waitUntil([&] { return container->read(mirrorApiProvider) != nullptr; }));
        }

        int detailRequests() const
        {
            int count = 0;
            for (const QByteArray& target : mirror.plainTargets())
                count += target.startsWith("/api/nodes/") ? 1 : 0;
            return count;
        }

        test::WebSocketPeer mirror;
    };

    TEST_F(NodeDetailMirrorTest, AMirrorNodeWithoutFirmwareIsFetchedOnce)
    {
        NodesCompanion partial { .num = 11, .longName = u"Частичная"_s, .onMirror = true };
        storeNode(partial);
        NodeDetailModel model(*container);
        model.setNodeNum(11);
        ASSERT_TRUE(waitUntil([&] { return model.isFound(); }));
        ASSERT_TRUE(waitUntil([&] { return model.title() == u"Подробная"_s; }));
        EXPECT_EQ(detailRequests(), 1);

        // Another page of the same node asks nothing more.
        NodeDetailModel second(*container);
        second.setNodeNum(11);
        ASSERT_TRUE(waitUntil([&] { return second.isFound(); }));
        QTest::qWait(200);
        EXPECT_EQ(detailRequests(), 1);
    }

    TEST_F(NodeDetailMirrorTest, NodesWithFirmwareOrOnlyOnTheRadioAreNotFetched)
    {
        NodesCompanion full { .num = 11, .longName = u"Полная"_s, .onMirror = true };
        full.firmwareVersion = u"2.5.0"_s;
        storeNode(full);
        storeNode(radioNode(12, u"Радийная"_s));
        NodeDetailModel model(*container);
        model.setNodeNum(11);
        ASSERT_TRUE(waitUntil([&] { return model.isFound(); }));
        model.setNodeNum(12);
        ASSERT_TRUE(waitUntil([&] { return model.isFound(); }));
        QTest::qWait(200);
        EXPECT_EQ(detailRequests(), 0);
    }

    // The own node's page never asks the mirror, has no delete button and no distance row.
    TEST_F(NodeDetailMirrorTest, TheOwnPageAsksTheMirrorNothing)
    {
        test::FakeRadio radio(test::FakeNode::standard(0x1234abcd, u"Своя"_s, u"СВ"_s));
        connectToRadio(radio);
        NodesCompanion own = radioNode(0x1234abcd, u"Своя"_s);
        own.onMirror = true;
        own.latitude = 55.0;
        own.longitude = 37.0;
        storeNode(own);
        NodeDetailModel model(*container);
        model.setNodeNum(0x1234abcd);
        ASSERT_TRUE(waitUntil([&] { return model.isFound() && model.isOwn(); }));
        EXPECT_TRUE(model.hasPosition());
        EXPECT_EQ(model.ownDistanceText(), QString());
        EXPECT_FALSE(model.deleteShown());
        EXPECT_TRUE(model.ownCardShown());
        QTest::qWait(300);
        EXPECT_EQ(detailRequests(), 0);
    }

} // namespace
} // namespace korvane
