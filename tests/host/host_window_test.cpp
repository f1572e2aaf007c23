// The korvane-mesh executable as a user meets it: its own process in a real window (xcb on a
// private Xvfb, software OpenGL), a fresh home folder, connected over TCP to a fake radio with a
// busy mesh. Every tab, the busiest chat, a node's page, the map and the settings home are opened
// through the application's own router, and each must show its content (no spinner, no
// placeholder) within a bound. The busiest chat, last read two hours before, must open at its
// first unread message with the divider on screen, and count as read only what it showed.

#include "data/database/app_database.h"

#include "support/driven_host.h"
#include "support/fake_radio.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    constexpr int neighbourCount = 250;
    constexpr quint32 firstNeighbour = 0x10000001;
    // What a page may take to show its content in this window, loaded machine included.
    constexpr int shownLimitMs = 20000;

    // When the user last read the primary channel, and the first of the texts heard since then:
    // one every 15 s up to a minute ago (the radio hands them over after the handshake).
    constexpr int textCount = 200;
    constexpr qint64 readSecondsAgo = 7200;
    constexpr qint64 firstTextSecondsAgo = 60 + 15 * textCount;

    // A fresh home whose application database remembers the fake radio as its last connection
    // (so the start connects to it), has the release check off (tests never reach outside) and
    // the primary channel's read mark of an earlier run.
    void prepareHome(const QTemporaryDir& home, quint16 port, const QDateTime& now)
    {
        const QString folder = test::DrivenHost::dataFolder(home);
        QDir().mkpath(folder);
        const std::unique_ptr<AppDatabase> db = AppDatabase::openApp(folder);
        db->setSetting(u"update.autoCheck"_s, u"false"_s).waitForFinished();
        db->touchRecent(u"tcp"_s, u"127.0.0.1:%1"_s.arg(port), u"Полигон"_s, std::nullopt)
            .waitForFinished();
        db->setSetting(
              u"chat.read.longfast"_s, now.addSecs(-readSecondsAgo).toString(Qt::ISODateWithMs))
            .waitForFinished();
        db->close().waitForFinished();
    }

    // A text heard on the primary channel from one of the neighbours.
    meshtastic::FromRadio channelText(
        quint32 id, quint32 from, const QString& body, const QDateTime& heard)
    {
        meshtastic::FromRadio message;
        meshtastic::MeshPacket* packet = message.mutable_packet();
        packet->set_id(id);
        packet->set_from(from);
        packet->set_to(0xFFFFFFFF);
        packet->set_channel(0);
        packet->set_rx_time(quint32(heard.toSecsSinceEpoch()));
        packet->set_rx_snr(5.5f);
        packet->set_hop_limit(3);
        packet->set_hop_start(3);
        packet->mutable_decoded()->set_portnum(meshtastic::TEXT_MESSAGE_APP);
        packet->mutable_decoded()->set_payload(body.toStdString());
        return message;
    }

    QJsonObject shown(
        std::initializer_list<QJsonValue> expect, std::initializer_list<QJsonValue> absent = {})
    {
        return QJsonObject { { u"do"_s, u"waitShown"_s }, { u"timeoutMs"_s, shownLimitMs },
            { u"expect"_s, QJsonArray(expect) }, { u"absent"_s, QJsonArray(absent) } };
    }

    QJsonObject go(const QString& location)
    {
        return QJsonObject { { u"do"_s, u"go"_s }, { u"location"_s, location } };
    }

    QJsonObject atLeast(const QString& item, const QString& property, double min)
    {
        return QJsonObject { { u"item"_s, item }, { u"property"_s, property }, { u"min"_s, min } };
    }

    QJsonObject between(const QString& item, const QString& property, double min, double max)
    {
        return QJsonObject { { u"item"_s, item }, { u"property"_s, property }, { u"min"_s, min },
            { u"max"_s, max } };
    }

    QJsonObject equal(const QString& item, const QString& property, const QJsonValue& value)
    {
        return QJsonObject { { u"item"_s, item }, { u"property"_s, property },
            { u"equals"_s, value } };
    }

    std::string text(const QJsonObject& object)
    {
        return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
    }

    class HostWindowTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            test::FakeNode node = test::FakeNode::standard();
            node.addNeighbours(neighbourCount, firstNeighbour);
            // Heard lately, as on a busy mesh: the node list shows them all.
            const quint32 now = quint32(QDateTime::currentSecsSinceEpoch());
            for (meshtastic::NodeInfo& info : node.nodes)
                info.set_last_heard(now - 60);
            radio = std::make_unique<test::FakeRadio>(node);
            prepareHome(home, radio->port(), started);
            host = std::make_unique<test::DrivenHost>(QStringLiteral(KORVANE_HOST_BINARY), home);
            ASSERT_TRUE(host->start()) << host->output();
        }

        void TearDown() override
        {
            if (host) {
                EXPECT_EQ(host->quit(), 0) << host->output();
            }
        }

        // Goes to `location` and waits until its page shows its content.
        void open(const QString& location, const QJsonObject& wait)
        {
            SCOPED_TRACE(location.toStdString());
            const QJsonObject went = host->request(go(location));
            ASSERT_TRUE(went.value(u"ok"_s).toBool()) << text(went);
            waitFor(wait);
        }

        // Waits until the page on screen shows what `wait` expects.
        void waitFor(const QJsonObject& wait)
        {
            const QJsonObject answer = host->request(wait, shownLimitMs + 10000);
            ASSERT_TRUE(answer.value(u"ok"_s).toBool()) << text(answer) << host->output();
        }

        // Presses `keys` ("Ctrl+End") in the window; the objectName of the item that has the
        // keyboard, followed by " took it" when the key was taken.
        std::string key(const QString& keys)
        {
            const QJsonObject answer
                = host->request(QJsonObject { { u"do"_s, u"key"_s }, { u"keys"_s, keys } });
            EXPECT_TRUE(answer.value(u"ok"_s).toBool()) << text(answer);
            return answer.value(u"focus"_s).toString().toStdString()
                + (answer.value(u"accepted"_s).toBool() ? " took it" : "");
        }

        // How far the open chat's list stands from its newest message.
        double listOffset()
        {
            const QJsonObject answer = host->request(
                QJsonObject { { u"do"_s, u"read"_s }, { u"item"_s, u"messageListPane"_s },
                    { u"properties"_s, QJsonArray { u"controller.offset"_s } } });
            EXPECT_TRUE(answer.value(u"ok"_s).toBool()) << text(answer);
            return answer.value(u"values"_s).toObject().value(u"controller.offset"_s).toDouble();
        }

        const QDateTime started = QDateTime::currentDateTimeUtc();
        QTemporaryDir home;
        std::unique_ptr<test::FakeRadio> radio;
        std::unique_ptr<test::DrivenHost> host;
    };

    TEST_F(HostWindowTest, EveryScreenShowsItsContentWithABusyMesh)
    {
        // The start connects to the radio and downloads its node database.
        ASSERT_TRUE(test::waitUntil(
            [&] { return radio->wantConfigIds().size() >= 2 && radio->node().nodes.size() > 1; },
            std::chrono::seconds(60)))
            << host->output();
        open(u"/nodes"_s, shown({ atLeast(u"nodeList"_s, u"count"_s, neighbourCount) }));

        // 200 texts on the primary channel since the user last read it, all stored before the
        // chat opens.
        for (int i = 0; i < textCount; ++i)
            radio->send(channelText(5000 + quint32(i), firstNeighbour + quint32(i % neighbourCount),
                u"Сообщение номер %1 в общий канал"_s.arg(i + 1),
                started.addSecs(-firstTextSecondsAgo + 15 * i)));
        open(u"/chat"_s,
            shown({ equal(u"chatListPane"_s, u"model.totalUnread"_s, textCount),
                equal(u"unreadBadgeText"_s, u"text"_s, u"99+"_s) }));

        // The busiest chat opens at its first unread message: the oldest of the 200 near the top
        // with "Новые сообщения" above it, the newer ones below.
        open(u"/chat/longfast"_s,
            shown({ atLeast(u"messageList"_s, u"count"_s, textCount),
                      equal(u"messageListPane"_s, u"controller.positioned"_s, true),
                      u"newDivider"_s },
                { u"feedLoading"_s }));
        const QJsonObject divider = host->request(QJsonObject { { u"do"_s, u"geometry"_s },
            { u"item"_s, u"newDivider"_s }, { u"relativeTo"_s, u"messageList"_s } });
        ASSERT_TRUE(divider.value(u"ok"_s).toBool()) << text(divider);
        const double listHeight = divider.value(u"frameHeight"_s).toDouble();
        const double dividerTop = divider.value(u"y"_s).toDouble();
        EXPECT_GE(dividerTop, 0) << text(divider) << host->output();
        EXPECT_LT(dividerTop, 0.3 * listHeight) << text(divider) << host->output();
        // Only what was on screen counts as read: a bubble is over 40 px high, so at most that
        // many of the 200 left the unread count.
        const double onScreen = std::ceil(listHeight / 40);
        waitFor(shown({ between(
            u"chatFeed"_s, u"model.unreadCount"_s, textCount - onScreen, textCount - 1) }));

        // The keys scroll the chat as the user's own scroll: End to the newest, where everything
        // counts as read, Page Up by the list's height towards the older messages.
        EXPECT_EQ(key(u"End"_s), "messageListKeys took it");
        EXPECT_NEAR(listOffset(), 0, 0.5) << host->output();
        waitFor(shown({ equal(u"chatFeed"_s, u"model.unreadCount"_s, 0) }));
        EXPECT_EQ(key(u"PgUp"_s), "messageListKeys took it");
        EXPECT_NEAR(listOffset(), listHeight, 0.5) << host->output();

        // A page above the chat takes the keys; the chat has them again once it shows again.
        open(u"/node/%1"_s.arg(firstNeighbour), shown({ u"nodeDetailBody"_s, u"headerName"_s }));
        for (const QString& keys : { u"PgUp"_s, u"Home"_s, u"Ctrl+Home"_s, u"End"_s })
            EXPECT_EQ(key(keys).find("messageListKeys"), std::string::npos) << keys.toStdString();
        const QJsonObject back = host->request(QJsonObject { { u"do"_s, u"back"_s } });
        ASSERT_TRUE(back.value(u"wentBack"_s).toBool()) << text(back);
        waitFor(shown({ u"messageList"_s }));
        EXPECT_NEAR(listOffset(), listHeight, 0.5) << host->output();
        EXPECT_EQ(key(u"PgUp"_s), "messageListKeys took it");
        EXPECT_NEAR(listOffset(), 2 * listHeight, 0.5) << host->output();

        open(u"/node/%1"_s.arg(firstNeighbour), shown({ u"nodeDetailBody"_s, u"headerName"_s }));
        open(u"/map"_s, shown({ u"mapView"_s, u"mapMarkers"_s }));
        open(u"/settings"_s, shown({ u"settingsHome"_s }));
        open(u"/connection"_s, shown({ u"statusCard"_s }));
    }

} // namespace
} // namespace korvane
