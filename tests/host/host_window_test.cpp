// The korvane-mesh executable as a user meets it: its own process in a real window (xcb on a
// private Xvfb, software OpenGL), a fresh home folder, connected over TCP to a fake radio with a
// busy mesh. Every tab, the busiest chat, a node's page, the map and the settings home are opened
// through the application's own router, and each must show its content (no spinner, no
// placeholder) within a bound. The busiest chat, last read two hours before, must open at its
// first unread message with the divider on screen, and count as read only what it showed.
//
// A chat read while texts keep coming: one with more unread texts than a first load opens at the
// first of them; away from the newest message the rows on screen and the divider stay where they
// are, however many texts come, and the feed holds the same rows; a chat the user comes back to
// (from another tab, from a page above it) counts as read only what it shows again, with the
// divider above the first text that came meanwhile, and at its newest message it follows the
// texts that come.

#include "data/database/app_database.h"
#include "data/database/batch.h"
#include "data/database/messages_table.h"
#include "ui/kit/order_hold.h"

#include "support/driven_host.h"
#include "support/fake_radio.h"
#include "support/notification_server_stand_in.h"
#include "support/private_bus.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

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
    void prepareHome(const QTemporaryDir& home, const test::FakeRadio& radio, const QDateTime& now)
    {
        const std::unique_ptr<AppDatabase> db
            = radio.rememberIn(test::DrivenHost::dataFolder(home));
        db->setSetting(
              u"chat.read.longfast"_s, now.addSecs(-readSecondsAgo).toString(Qt::ISODateWithMs))
            .waitForFinished();
        db->close().waitForFinished();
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

    // A count equal to `value` (a JSON number compared as one).
    QJsonObject count(const QString& item, const QString& property, double value)
    {
        return between(item, property, value, value);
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

    // Stores `read` texts of the primary channel before its read mark and `unread` after it, 30 s
    // apart up to a minute before `now`, in the radio's node database of the home (before the
    // host starts), and the mark.
    void seedChannel(
        const QTemporaryDir& home, quint32 ownNum, int read, int unread, const QDateTime& now)
    {
        const QString folder = test::DrivenHost::dataFolder(home);
        const QDateTime mark = now.addSecs(-60 - 30 * qint64(unread));
        const std::unique_ptr<AppDatabase> app = AppDatabase::openApp(folder);
        app->setSetting(u"chat.read.longfast"_s, mark.toString(Qt::ISODateWithMs))
            .waitForFinished();
        {
            const std::unique_ptr<AppDatabase> node = AppDatabase::forNode(ownNum, *app);
            Batch batch;
            for (int i = -read; i < unread; ++i)
                batch.insert(MessagesTable(),
                    MessagesCompanion::insert(7000 + i + read,
                        firstNeighbour + (i + read) % neighbourCount, 0xFFFFFFFF,
                        u"Сообщение %1"_s.arg(i + read + 1), mark.addSecs(30 * qint64(i) + 15),
                        { .channel = qint64(0),
                            .channelKey = u"longfast"_s,
                            .heardOnRadio = true }));
            node->database().batch(std::move(batch)).waitForFinished();
            node->close().waitForFinished();
        }
        app->close().waitForFinished();
    }

    class HostWindowTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            test::FakeNode node = test::FakeNode::standard();
            node.addNeighbours(neighbourCount, firstNeighbour);
            // Heard lately, as on a busy mesh: the node list shows them all. Or heard one after
            // another over `heardHours`, the newest a minute ago.
            const quint32 now = quint32(QDateTime::currentSecsSinceEpoch());
            const quint32 spread = quint32(heardHours) * 3600 / neighbourCount;
            for (qsizetype i = 0; i < node.nodes.size(); ++i)
                node.nodes[i].set_last_heard(now - 60 - quint32(i) * spread);
            radio = std::make_unique<test::FakeRadio>(node);
            prepareHome(home, *radio, started);
            if (seededRead + seededUnread > 0)
                seedChannel(home, radio->node().num(), seededRead, seededUnread, started);
            host = std::make_unique<test::DrivenHost>(QStringLiteral(KORVANE_HOST_BINARY), home);
            ASSERT_TRUE(host->start(hostEnvironment)) << host->output();
        }

        void TearDown() override
        {
            if (!host)
                return;
            EXPECT_EQ(host->quit(), 0) << host->output();
            // What the window printed up to its close, the close included.
            const QStringList warnings = host->qmlWarnings();
            EXPECT_TRUE(warnings.isEmpty()) << warnings.size() << " QML warning(s) of the host:\n"
                                            << warnings.join(u'\n').toStdString();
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

        // What the host's process gets in its environment besides the window's own.
        QProcessEnvironment hostEnvironment;
        // The hours over which the radio's nodes were heard; 0: all a minute before the start.
        int heardHours = 0;
        // Texts of the primary channel stored before the start, read and unread.
        int seededRead = 0;
        int seededUnread = 0;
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
            radio->send(test::FakeRadio::channelText(5000 + quint32(i),
                firstNeighbour + quint32(i % neighbourCount),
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
        // The entry keeps the divider's bubble in place while the rows around it are completed
        // (on a busy machine, after the list counts as positioned): the divider comes to the
        // top third of the list.
        QJsonObject divider;
        double listHeight = 0;
        double dividerTop = -1;
        EXPECT_TRUE(test::waitUntil(
            [&] {
                divider = host->request(QJsonObject { { u"do"_s, u"geometry"_s },
                    { u"item"_s, u"newDivider"_s }, { u"relativeTo"_s, u"messageList"_s } });
                listHeight = divider.value(u"frameHeight"_s).toDouble();
                dividerTop = divider.value(u"y"_s).toDouble(-1);
                return divider.value(u"ok"_s).toBool() && dividerTop >= 0
                    && dividerTop < 0.3 * listHeight;
            },
            std::chrono::seconds(20)))
            << text(divider) << host->output();
        // Only what was on screen counts as read: a bubble is over 40 px high, so at most that
        // many of the 200 left the unread count.
        const double onScreen = std::ceil(listHeight / 40);
        waitFor(shown({ between(
            u"chatFeed"_s, u"model.unreadCount"_s, textCount - onScreen, textCount - 1) }));

        // The keys scroll the chat as the user's own scroll: End to the newest, where everything
        // counts as read, Page Up by the list's height towards the older messages.
        // From far up, the rows at the end are built at the next frame and may move the end by a
        // few pixels before the list ends there exactly.
        EXPECT_EQ(key(u"End"_s), "messageListKeys took it");
        EXPECT_NEAR(listOffset(), 0, 5) << host->output();
        waitFor(shown({ equal(u"chatFeed"_s, u"model.unreadCount"_s, 0) }));
        // Where the list stands once the read rows have lost their divider (a pixel or two off
        // the end while their heights settle); each Page Up moves by the list's height from it.
        const double atNewest = listOffset();
        EXPECT_NEAR(atNewest, 0, 5) << host->output();
        EXPECT_EQ(key(u"PgUp"_s), "messageListKeys took it");
        EXPECT_NEAR(listOffset(), atNewest + listHeight, 0.5) << host->output();

        // A page above the chat takes the keys; the chat has them again once it shows again.
        open(u"/node/%1"_s.arg(firstNeighbour), shown({ u"nodeDetailBody"_s, u"headerName"_s }));
        for (const QString& keys : { u"PgUp"_s, u"Home"_s, u"Ctrl+Home"_s, u"End"_s })
            EXPECT_EQ(key(keys).find("messageListKeys"), std::string::npos) << keys.toStdString();
        const QJsonObject back = host->request(QJsonObject { { u"do"_s, u"back"_s } });
        ASSERT_TRUE(back.value(u"wentBack"_s).toBool()) << text(back);
        waitFor(shown({ u"messageList"_s }));
        EXPECT_NEAR(listOffset(), atNewest + listHeight, 0.5) << host->output();
        EXPECT_EQ(key(u"PgUp"_s), "messageListKeys took it");
        EXPECT_NEAR(listOffset(), atNewest + 2 * listHeight, 0.5) << host->output();

        // Keys act in the order pressed: End from far up and Page Up at once is a page above
        // the newest message, whether the list had got to the newest end or not.
        EXPECT_EQ(key(u"Ctrl+Home"_s), "messageListKeys took it");
        EXPECT_GT(listOffset(), 4 * listHeight);
        const auto frames = [&] {
            return host->request(QJsonObject { { u"do"_s, u"frames"_s } })
                .value(u"count"_s)
                .toDouble();
        };
        const double framesBefore = frames();
        EXPECT_EQ(key(u"End"_s), "messageListKeys took it");
        EXPECT_EQ(key(u"PgUp"_s), "messageListKeys took it");
        // Looked at after the frame that ends End's jump, and what it set going after it.
        EXPECT_TRUE(test::waitUntil([&] { return frames() > framesBefore; }));
        double offset = -1;
        for (int look = 0; look < 3; ++look)
            offset = listOffset();
        EXPECT_NEAR(offset, atNewest + listHeight, 5) << host->output();

        open(u"/node/%1"_s.arg(firstNeighbour), shown({ u"nodeDetailBody"_s, u"headerName"_s }));
        open(u"/map"_s, shown({ u"mapView"_s, u"mapMarkers"_s }));
        open(u"/settings"_s, shown({ u"settingsHome"_s }));
        open(u"/connection"_s, shown({ u"statusCard"_s }));
    }

    // Where a list's top row and the divider stand, and what the chat counts.
    struct ChatLook {
        double topId = -1;
        double topY = 0;
        double dividerY = 0;
        double unread = -1;
        double rows = -1;
    };

    class ChatWindowTest : public HostWindowTest {
    protected:
        void waitForRadio()
        {
            ASSERT_TRUE(test::waitUntil(
                [&] {
                    return radio->wantConfigIds().size() >= 2 && radio->node().nodes.size() > 1;
                },
                std::chrono::seconds(60)))
                << host->output();
        }

        // `count` texts on the primary channel from the neighbours, a second apart from the
        // minute before the start on (a read mark is a time: texts heard in the same second
        // would count as read together), each "Новое <n>" after `lead`.
        void sendTexts(int count, const QString& lead = {})
        {
            for (int i = 0; i < count; ++i, ++sent)
                radio->send(test::FakeRadio::channelText(0x60000 + quint32(sent),
                    firstNeighbour + quint32(sent % neighbourCount), lead + newText(sent + 1),
                    started.addSecs(-59 + sent)));
        }

        static QString newText(int number) { return u"Новое %1"_s.arg(number); }

        QJsonObject request(const QJsonObject& request)
        {
            const QJsonObject answer = host->request(request, shownLimitMs);
            EXPECT_TRUE(answer.value(u"ok"_s).toBool()) << text(request) << " " << text(answer);
            return answer;
        }

        ChatLook look()
        {
            ChatLook look;
            const QJsonObject top
                = request({ { u"do"_s, u"rowAt"_s }, { u"item"_s, u"messageList"_s }, { u"y"_s, 1 },
                    { u"properties"_s, QJsonArray { u"messageId"_s } } });
            look.topId = top.value(u"values"_s).toObject().value(u"messageId"_s).toDouble(-1);
            look.topY = top.value(u"y"_s).toDouble();
            const QJsonObject divider = host->request({ { u"do"_s, u"geometry"_s },
                { u"item"_s, u"newDivider"_s }, { u"relativeTo"_s, u"messageList"_s } });
            look.dividerY
                = divider.value(u"ok"_s).toBool() ? divider.value(u"y"_s).toDouble() : -1e9;
            const QJsonObject counts
                = request({ { u"do"_s, u"read"_s }, { u"item"_s, u"chatFeed"_s },
                    { u"properties"_s,
                        QJsonArray { u"model.unreadCount"_s, u"model.feedRowCount"_s } } });
            const QJsonObject values = counts.value(u"values"_s).toObject();
            look.unread = values.value(u"model.unreadCount"_s).toDouble(-1);
            look.rows = values.value(u"model.feedRowCount"_s).toDouble(-1);
            return look;
        }

        // The text of the row at the bottom of the list's view.
        // The list's height is read at each look: it settles a few pixels after the chat opens.
        QString bottomRowBody()
        {
            const double listHeight
                = request({ { u"do"_s, u"geometry"_s }, { u"item"_s, u"messageList"_s } })
                      .value(u"height"_s)
                      .toDouble();
            return request(
                { { u"do"_s, u"rowAt"_s }, { u"item"_s, u"messageList"_s },
                    { u"y"_s, listHeight - 12 }, { u"properties"_s, QJsonArray { u"body"_s } } })
                .value(u"values"_s)
                .toObject()
                .value(u"body"_s)
                .toString();
        }

        // Waits until the row at the bottom of the list's view shows `body`.
        void expectAtTheBottom(const QString& body)
        {
            EXPECT_TRUE(
                test::waitUntil([&] { return bottomRowBody() == body; }, std::chrono::seconds(20)))
                << bottomRowBody().toStdString() << " for " << body.toStdString() << host->output();
        }

        // Opens the primary channel's chat where it stands at its newest text, all read.
        void openAtTheNewest()
        {
            open(u"/chat/longfast"_s,
                shown({ equal(u"messageListPane"_s, u"controller.positioned"_s, true),
                          equal(u"messageListPane"_s, u"controller.nearBottom"_s, true),
                          count(u"chatFeed"_s, u"model.unreadCount"_s, 0) },
                    { u"feedLoading"_s }));
        }

        // The unread count comes to the texts below the newest row on screen (all received),
        // and `unloaded` more that the feed holds no rows of.
        void expectUnreadBelowTheScreen(double unloaded = 0)
        {
            const double listHeight
                = request({ { u"do"_s, u"geometry"_s }, { u"item"_s, u"messageList"_s } })
                      .value(u"height"_s)
                      .toDouble();
            const auto rowAt = [&](double y) {
                return request({ { u"do"_s, u"rowAt"_s }, { u"item"_s, u"messageList"_s },
                    { u"y"_s, y }, { u"part"_s, u"bubbleBody"_s } });
            };
            double below = -1;
            double bottomRowEnd = 0;
            double textTop = 0;
            EXPECT_TRUE(test::waitUntil(
                [&] {
                    // The bottom row is the one at the list's last pixel, or just above where
                    // that falls between rows. A row counts as seen once its text shows, not
                    // merely its gap or author line: the bottom one counts when its text starts
                    // above the list's end.
                    QJsonObject last = rowAt(listHeight - 1);
                    if (!last.value(u"found"_s).toBool())
                        last = rowAt(listHeight - 10);
                    below = last.value(u"index"_s).toDouble(-1);
                    bottomRowEnd
                        = last.value(u"y"_s).toDouble() + last.value(u"height"_s).toDouble();
                    textTop = last.value(u"partY"_s).toDouble(listHeight);
                    const double newestSeen = textTop < listHeight ? below : below + 1;
                    // The entry counts what shows once it has placed the list; the parts of the
                    // rows in view that are built after it (day chips, author lines) may then
                    // push the row at the bottom edge a few pixels off the screen, and that one
                    // row stays counted.
                    const double unread = look().unread - unloaded;
                    return unread == newestSeen || unread == newestSeen - 1;
                },
                std::chrono::seconds(20)))
                << look().unread << " unread, " << below << " below and " << unloaded
                << " not loaded (the bottom row ends at " << bottomRowEnd << ", its text starts at "
                << textTop << ", of " << listHeight << ")" << host->output();
        }

        int sent = 0;
    };

    // 100 texts read and 1,500 unread: more than a first load holds.
    class HeldChatWindowTest : public ChatWindowTest {
    protected:
        HeldChatWindowTest()
        {
            seededRead = 100;
            seededUnread = 1500;
        }
    };

    TEST_F(HeldChatWindowTest, RowsOnScreenStayWhileTextsComeAwayFromTheNewest)
    {
        waitForRadio();
        open(u"/chat/дача"_s, shown({ equal(u"feedTitle"_s, u"text"_s, u"Дача"_s) }));
        open(u"/chat/longfast"_s,
            shown(
                { equal(u"messageListPane"_s, u"controller.positioned"_s, true), u"newDivider"_s },
                { u"feedLoading"_s }));
        // The rows above the divider are built in the frames after the entry's move: the place
        // is taken once a row shows at the top, the same one at the same height twice running.
        ChatLook before;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                const ChatLook last = std::exchange(before, look());
                return before.topId >= 0 && before.topId == last.topId
                    && std::abs(before.topY - last.topY) < 0.5;
            },
            std::chrono::seconds(20)))
            << before.topId << " at " << before.topY << host->output();
        // The chat opens at the first unread text, however far back: 50 read ones above it and
        // 100 from it down, the divider near the top over it.
        ASSERT_EQ(before.rows, 150) << host->output();
        const double listHeight
            = request({ { u"do"_s, u"geometry"_s }, { u"item"_s, u"messageList"_s } })
                  .value(u"height"_s)
                  .toDouble();
        EXPECT_GE(before.dividerY, 0);
        EXPECT_LT(before.dividerY, 0.3 * listHeight);
        const QJsonObject under
            = request({ { u"do"_s, u"rowAt"_s }, { u"item"_s, u"messageList"_s },
                { u"y"_s, before.dividerY + 1 }, { u"properties"_s, QJsonArray { u"body"_s } } });
        EXPECT_EQ(
            under.value(u"values"_s).toObject().value(u"body"_s).toString(), u"Сообщение 101"_s);
        // Only the texts on screen count as read; the 1,400 not loaded stay unread.
        expectUnreadBelowTheScreen(1400);

        // More texts than any feed would hold come while the reader stays: the rows on screen
        // and the divider keep their pixels, the feed its rows, and only the jump button's count
        // follows the texts.
        sendTexts(2100);
        waitFor(shown({ atLeast(u"chatFeed"_s, u"model.unreadCount"_s, 1400 + 2100) }));
        expectUnreadBelowTheScreen(1400 + 2100);
        const ChatLook after = look();
        EXPECT_EQ(after.rows, before.rows);
        EXPECT_EQ(after.topId, before.topId);
        EXPECT_NEAR(after.topY, before.topY, 0.5);
        EXPECT_NEAR(after.dividerY, before.dividerY, 0.5);

        // Left there for another tab while texts keep coming, the chat shows the same rows on
        // return.
        open(u"/nodes"_s, shown({ atLeast(u"nodeList"_s, u"count"_s, 1) }));
        sendTexts(20);
        open(u"/chat/longfast"_s,
            shown({ atLeast(u"chatFeed"_s, u"model.unreadCount"_s, 1400 + 2120) }));
        expectUnreadBelowTheScreen(1400 + 2120);
        const ChatLook back = look();
        EXPECT_EQ(back.rows, before.rows);
        EXPECT_EQ(back.topId, before.topId);
        EXPECT_NEAR(back.topY, before.topY, 0.5);
        EXPECT_NEAR(back.dividerY, before.dividerY, 0.5);

        // Page by page down to the end of the rows loaded, the next ones come in below and the
        // read mark follows what was shown, in order.
        const double unreadBefore = look().unread;
        for (int page = 0; page < 20 && look().rows == before.rows; ++page)
            EXPECT_EQ(key(u"PgDown"_s), "messageListKeys took it");
        waitFor(shown({ atLeast(u"chatFeed"_s, u"model.feedRowCount"_s, before.rows + 1) }));
        const ChatLook paged = look();
        EXPECT_LT(paged.unread, unreadBefore);
        expectUnreadBelowTheScreen(1400 + 2120 - (paged.rows - 150));

        // The jump button: the newest texts, all read.
        const QJsonObject jumped
            = host->request({ { u"do"_s, u"click"_s }, { u"item"_s, u"toBottomButton"_s } });
        ASSERT_TRUE(jumped.value(u"ok"_s).toBool()) << text(jumped);
        waitFor(shown({ count(u"chatFeed"_s, u"model.unreadCount"_s, 0),
            equal(u"messageListPane"_s, u"controller.nearBottom"_s, true) }));
        EXPECT_EQ(bottomRowBody(), u"Новое %1"_s.arg(sent));
    }

    // The entry's lookups tell how long they took ("korvane.chat.feed" at info level).
    class BusyEntryWindowTest : public HeldChatWindowTest {
    protected:
        BusyEntryWindowTest()
        {
            hostEnvironment.insert(u"QT_LOGGING_RULES"_s, u"korvane.chat.feed.info=true"_s);
        }

        // The times the host logged for the lookups of the first unread message, in ms.
        std::vector<double> lookupTimes()
        {
            std::vector<double> times;
            const QString output = QString::fromStdString(host->output());
            static const QRegularExpression line(
                u"entry of longfast: first unread message looked up in (\\d+) ms"_s);
            for (auto match = line.globalMatch(output); match.hasNext();)
                times.push_back(match.next().captured(1).toDouble());
            return times;
        }
    };

    // The same chat entered while the radio hands over a node database of 3,000 more nodes after
    // a reconnect, and the node database's thread is held behind its writes for longer than the
    // entry waits for a count (as a slower machine's writes hold it): the entry's lookup waits
    // behind them, and the chat still opens at its first unread text.
    TEST_F(BusyEntryWindowTest, TheEntryWaitsForABusyDatabase)
    {
        waitForRadio();
        const qsizetype handshakes = radio->wantConfigIds().size();
        radio->node().addNeighbours(3000, firstNeighbour + neighbourCount);
        radio->closeConnections();
        ASSERT_TRUE(test::waitUntil([&] { return radio->wantConfigIds().size() >= handshakes + 2; },
            std::chrono::seconds(60)))
            << host->output();
        request({ { u"do"_s, u"holdDatabase"_s }, { u"timeoutMs"_s, shownLimitMs } });
        request(go(u"/chat/longfast"_s));
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return host->output().find("entry of longfast: looking up the first unread")
                    != std::string::npos;
            },
            std::chrono::seconds(20)))
            << host->output();
        // Held from the lookup on for longer than the entry's wait, and then let go: the writes
        // and the lookup come in the order they were asked.
        QElapsedTimer held;
        held.start();
        (void)test::waitUntil([&] { return held.elapsed() > 4500; }, std::chrono::seconds(10));
        EXPECT_TRUE(lookupTimes().empty()) << "a lookup answered while the database was held";
        request({ { u"do"_s, u"releaseDatabase"_s } });
        waitFor(shown(
            { equal(u"messageListPane"_s, u"controller.positioned"_s, true), u"newDivider"_s },
            { u"feedLoading"_s }));
        // The entry's lookup took longer than its wait.
        const std::vector<double> times = lookupTimes();
        ASSERT_EQ(times.size(), 1u) << host->output();
        EXPECT_GT(times.front(), 4000) << host->output();

        const ChatLook entered = look();
        EXPECT_EQ(entered.rows, 150) << host->output();
        const double listHeight
            = request({ { u"do"_s, u"geometry"_s }, { u"item"_s, u"messageList"_s } })
                  .value(u"height"_s)
                  .toDouble();
        EXPECT_GE(entered.dividerY, 0);
        EXPECT_LT(entered.dividerY, 0.3 * listHeight);
        const QJsonObject under
            = request({ { u"do"_s, u"rowAt"_s }, { u"item"_s, u"messageList"_s },
                { u"y"_s, entered.dividerY + 1 }, { u"properties"_s, QJsonArray { u"body"_s } } });
        EXPECT_EQ(
            under.value(u"values"_s).toObject().value(u"body"_s).toString(), u"Сообщение 101"_s);
        expectUnreadBelowTheScreen(1400);
    }

    // 120 texts, all read before the start.
    class ReadChatWindowTest : public ChatWindowTest {
    protected:
        ReadChatWindowTest() { seededRead = 120; }
    };

    TEST_F(ReadChatWindowTest, AChatComingBackCountsAsReadOnlyWhatItShowsAgain)
    {
        waitForRadio();
        // Away on another tab (its page leaves the window; the tabs keep their pages as the rail
        // switches them), or under a node's page opened above the shell (the chat stays in the
        // window, covered).
        const struct {
            const char* name;
            QJsonObject leave;
            QJsonObject away;
            QJsonObject back;
        } cases[] = {
            { "another tab", go(u"/nodes"_s), shown({ atLeast(u"nodeList"_s, u"count"_s, 1) }),
                go(u"/chat/longfast"_s) },
            { "a page above", go(u"/node/%1"_s.arg(firstNeighbour)), shown({ u"nodeDetailBody"_s }),
                QJsonObject { { u"do"_s, u"back"_s } } },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            openAtTheNewest();
            request(c.leave);
            waitFor(c.away);

            // The texts that come meanwhile stay unread: nobody sees them.
            sendTexts(40);
            waitFor(shown({ equal(u"tabBadgeText"_s, u"text"_s, u"40"_s) }));
            request(c.back);

            // Back, the chat shows the first of them near the top under the divider, as an entry
            // does, and counts as read only those on screen.
            waitFor(shown({ equal(u"messageListPane"_s, u"controller.positioned"_s, true),
                u"newDivider"_s }));
            const ChatLook back = look();
            const double listHeight
                = request({ { u"do"_s, u"geometry"_s }, { u"item"_s, u"messageList"_s } })
                      .value(u"height"_s)
                      .toDouble();
            EXPECT_GE(back.dividerY, 0) << host->output();
            EXPECT_LT(back.dividerY, 0.3 * listHeight);
            // One more text: of the 41, only those that were on screen count as read, and at
            // least one did. The list stands away from the newest text, so the new one waits
            // below the rows loaded, counted.
            const double onScreen = std::ceil(listHeight / 40);
            sendTexts(1);
            expectUnreadBelowTheScreen(1);
            const ChatLook counted = look();
            EXPECT_EQ(counted.rows, back.rows);
            EXPECT_GE(counted.unread, 41 - onScreen);
            EXPECT_LE(counted.unread, 40);

            // At the newest message again by the jump button, the list follows the texts that
            // come and counts them as read (as many at once as the screen shows: a text pushed
            // past the top before it was drawn was not seen).
            const QJsonObject jumped
                = host->request({ { u"do"_s, u"click"_s }, { u"item"_s, u"toBottomButton"_s } });
            ASSERT_TRUE(jumped.value(u"ok"_s).toBool()) << text(jumped);
            waitFor(shown({ count(u"chatFeed"_s, u"model.unreadCount"_s, 0),
                equal(u"messageListPane"_s, u"controller.nearBottom"_s, true) }));
            sendTexts(5);
            expectAtTheBottom(newText(sent));
            waitFor(shown({ count(u"chatFeed"_s, u"model.unreadCount"_s, 0),
                equal(u"messageListPane"_s, u"controller.nearBottom"_s, true) }));
            // Texts that keep coming one after another are followed one by one: the list never
            // falls behind them and keeps none of them out.
            for (int i = 0; i < 8; ++i) {
                sendTexts(1);
                expectAtTheBottom(newText(sent));
            }
            waitFor(shown({ count(u"chatFeed"_s, u"model.unreadCount"_s, 0),
                equal(u"messageListPane"_s, u"controller.nearBottom"_s, true),
                equal(u"chatFeed"_s, u"model.holdingRows"_s, false) }));
        }
    }

    // Texts that come ten a second from the moment a chat read to its newest text is entered:
    // the entry places it at its newest end (the texts that come during the entry's move kept
    // out of its rows), and from there the list follows them, from the first one on, counting
    // them as read as they show. Stamped as a radio does, with the whole second they were heard in,
    // several to a second.
    TEST_F(ReadChatWindowTest, AChatAtItsNewestFollowsTenTextsASecond)
    {
        waitForRadio();
        QTimer flow;
        flow.setInterval(100);
        // No more before the list is placed than the screen holds under the divider: an entry
        // slowed down by a busy machine would rightly place the first of more near the top.
        bool placed = false;
        QObject::connect(&flow, &QTimer::timeout, [&] {
            if (!placed && sent >= 6)
                return;
            radio->send(test::FakeRadio::channelText(0x60000 + quint32(sent),
                firstNeighbour + quint32(sent % neighbourCount), newText(sent + 1),
                QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch())));
            ++sent;
        });
        request(go(u"/chat/longfast"_s));
        flow.start();
        waitFor(shown({ equal(u"messageListPane"_s, u"controller.positioned"_s, true) },
            { u"feedLoading"_s }));
        placed = true;
        // At its newest end, every text is shown as it comes: no frame the window draws has a
        // badge that says one is unread (the chat's tile, the tab, the jump button's count).
        waitFor(shown({ count(u"chatFeed"_s, u"model.unreadCount"_s, 0),
            equal(u"messageListPane"_s, u"controller.nearBottom"_s, true) }));
        const QStringList badges { u"tabBadge"_s, u"unreadBadge"_s };
        request(
            { { u"do"_s, u"watchFrames"_s }, { u"items"_s, QJsonArray::fromStringList(badges) } });
        // Five seconds of them: the list is still at the newest end, following each text.
        const int atOpen = sent;
        ASSERT_TRUE(test::waitUntil([&] { return sent >= atOpen + 50; }, std::chrono::seconds(60)));
        const QJsonObject watched = request({ { u"do"_s, u"watchedFrames"_s } });
        EXPECT_GT(watched.value(u"frames"_s).toDouble(), 10) << text(watched);
        for (const QString& badge : badges)
            EXPECT_EQ(watched.value(u"showing"_s).toObject().value(badge).toDouble(-1), 0)
                << badge.toStdString() << " " << text(watched) << host->output();
        const QJsonObject during = request({ { u"do"_s, u"read"_s }, { u"item"_s, u"chatFeed"_s },
            { u"properties"_s, QJsonArray { u"model.holdingRows"_s } } });
        EXPECT_FALSE(during.value(u"values"_s).toObject().value(u"model.holdingRows"_s).toBool())
            << "the feed stopped following the texts" << host->output();
        flow.stop();
        expectAtTheBottom(newText(sent));
        waitFor(shown({ count(u"chatFeed"_s, u"model.unreadCount"_s, 0),
            equal(u"messageListPane"_s, u"controller.nearBottom"_s, true),
            equal(u"chatFeed"_s, u"model.holdingRows"_s, false) }));
    }

    // 120 texts read before the start, and a notification server of the test's own on the host's
    // session bus, where the chat's alerts show.
    class AwayChatWindowTest : public ReadChatWindowTest {
    protected:
        AwayChatWindowTest()
        {
            if (bus.isRunning() && notifications.registerOn(bus.connect(u"alerts"_s)))
                hostEnvironment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, bus.address());
        }

        // Whether a notification the host raised has `text` in it; a number at its end is whole
        // ("Новое 1" is not the start of "Новое 12").
        bool alerted(const QString& text) const
        {
            const QRegularExpression whole(QRegularExpression::escape(text)
                + (!text.isEmpty() && text.back().isDigit() ? u"(?!\\d)"_s : QString()));
            return std::any_of(notifications.calls.cbegin(), notifications.calls.cend(),
                [&](const auto& call) { return call.body.contains(whole); });
        }

        // The requests in order; a wait for the page waits as long as the others do.
        void run(const QList<QJsonObject>& steps)
        {
            for (const QJsonObject& step : steps) {
                if (step.value(u"do"_s).toString() == u"waitShown"_s)
                    waitFor(step);
                else
                    request(step);
            }
        }

        // Opens the primary channel at its newest text and reads there, in front of it, a text
        // that names the user (`mention`), which raises no alert; the alerts look at texts in the
        // order they came, so the alert of a later one shows that this one was passed over. The
        // text, after the mention.
        QString readAMention(const QString& mention)
        {
            openAtTheNewest();
            sendTexts(1, mention);
            const QString seen = newText(sent);
            expectAtTheBottom(mention + seen);
            waitFor(shown({ count(u"chatFeed"_s, u"model.unreadCount"_s, 0) }));
            return seen;
        }

        // The jump button: the newest text, everything read, and the chat's notification gone
        // from the desktop.
        void readToTheNewest()
        {
            request({ { u"do"_s, u"click"_s }, { u"item"_s, u"toBottomButton"_s } });
            waitFor(shown({ count(u"chatFeed"_s, u"model.unreadCount"_s, 0),
                equal(u"messageListPane"_s, u"controller.nearBottom"_s, true) }));
            EXPECT_TRUE(test::waitUntil(
                [&] { return notifications.closeCalls.contains(notifications.lastId); },
                std::chrono::seconds(20)))
                << notifications.closeCalls.size() << " withdrawn" << host->output();
        }

        double listHeight()
        {
            return request({ { u"do"_s, u"geometry"_s }, { u"item"_s, u"messageList"_s } })
                .value(u"height"_s)
                .toDouble();
        }

        static QJsonObject act(const QString& what)
        {
            return QJsonObject { { u"do"_s, what }, { u"timeoutMs"_s, shownLimitMs } };
        }

        // One moment of the open chat: its counts, the jump button, the chat tab's badge and the
        // rows whose text shows in a list `height` high.
        struct Moment {
            double unread = -1;
            QString marker;
            bool reachesNewest = false;
            bool button = false;
            QString buttonCount;
            QString tabCount;
            double topId = -1;
            double topY = 0;
            double rows = -1;
            // The newest and the oldest row whose text shows (0 = the newest row).
            double newestShowing = -1;
            double oldestShowing = -1;

            // Each text that counts as unread (the newest rows, all received) shows, or the jump
            // button counts it, with the chat tab's count.
            bool agrees() const
            {
                if (unread <= 0)
                    return true;
                const QString count = QString::number(qint64(unread));
                if (tabCount != (unread > 99 ? u"99+"_s : count))
                    return false;
                if (button)
                    return buttonCount == (unread > 999 ? u"999+"_s : count);
                return reachesNewest && newestShowing == 0 && oldestShowing >= unread - 1;
            }

            std::string describe() const
            {
                return QStringLiteral("%1 unread (tab %2), button %3 (%4), rows %5 to %6 of %7 "
                                      "show, top row %8 at %9%10")
                    .arg(unread)
                    .arg(tabCount, button ? u"shown"_s : u"hidden"_s, buttonCount)
                    .arg(newestShowing)
                    .arg(oldestShowing)
                    .arg(rows)
                    .arg(topId)
                    .arg(topY)
                    .arg(reachesNewest ? QString() : u", the feed short of the newest"_s)
                    .toStdString();
            }
        };

        // All read in one turn of the host's event loop.
        Moment moment(double height)
        {
            const auto row = [](double y) {
                return QJsonObject { { u"do"_s, u"rowAt"_s }, { u"item"_s, u"messageList"_s },
                    { u"y"_s, y }, { u"part"_s, u"bubbleBody"_s },
                    { u"properties"_s, QJsonArray { u"messageId"_s } } };
            };
            const QJsonObject answer = request({ { u"do"_s, u"looks"_s },
                { u"requests"_s,
                    QJsonArray { QJsonObject { { u"do"_s, u"read"_s }, { u"item"_s, u"chatFeed"_s },
                                     { u"properties"_s,
                                         QJsonArray { u"model.unreadCount"_s,
                                             u"model.unreadBadgeText"_s, u"model.reachesNewest"_s,
                                             u"model.readMarker"_s, u"model.feedRowCount"_s } } },
                        QJsonObject { { u"do"_s, u"read"_s }, { u"item"_s, u"toBottomButton"_s } },
                        QJsonObject { { u"do"_s, u"read"_s }, { u"item"_s, u"tabBadgeText"_s },
                            { u"properties"_s, QJsonArray { u"text"_s } } },
                        row(1), row(height - 1), row(height - 10) } } });
            const QJsonArray answers = answer.value(u"answers"_s).toArray();
            Moment moment;
            if (answers.size() != 6)
                return moment;
            const QJsonObject feed = answers.at(0).toObject().value(u"values"_s).toObject();
            moment.unread = feed.value(u"model.unreadCount"_s).toDouble(-1);
            moment.marker = feed.value(u"model.readMarker"_s).toString();
            moment.reachesNewest = feed.value(u"model.reachesNewest"_s).toBool();
            moment.rows = feed.value(u"model.feedRowCount"_s).toDouble(-1);
            moment.buttonCount = feed.value(u"model.unreadBadgeText"_s).toString();
            moment.button = answers.at(1).toObject().value(u"visible"_s).toBool();
            const QJsonObject tab = answers.at(2).toObject();
            if (tab.value(u"visible"_s).toBool())
                moment.tabCount = tab.value(u"values"_s).toObject().value(u"text"_s).toString();
            const QJsonObject top = answers.at(3).toObject();
            if (top.value(u"found"_s).toBool()) {
                moment.topId = top.value(u"values"_s).toObject().value(u"messageId"_s).toDouble(-1);
                moment.topY = top.value(u"y"_s).toDouble();
                const bool shows
                    = top.value(u"partY"_s).toDouble(-1e9) + top.value(u"partHeight"_s).toDouble()
                    > 0;
                moment.oldestShowing = top.value(u"index"_s).toDouble() - (shows ? 0 : 1);
            }
            // The last pixel may fall between two rows.
            QJsonObject bottom = answers.at(4).toObject();
            if (!bottom.value(u"found"_s).toBool())
                bottom = answers.at(5).toObject();
            if (bottom.value(u"found"_s).toBool()) {
                const bool shows = bottom.value(u"partY"_s).toDouble(1e9) < height;
                moment.newestShowing = bottom.value(u"index"_s).toDouble() + (shows ? 0 : 1);
            }
            return moment;
        }

        test::PrivateBus bus;
        test::NotificationServerStandIn notifications;
    };

    // The user is away from a chat left at its newest text while the search covers the whole
    // window: the texts that come meanwhile stay unread and raise the chat's alerts. In front of
    // it again, the chat enters again at the first of them under the divider and counts as read
    // only what it shows; while the user is in front of it, it raises none. Read to its newest
    // text, its notification goes from the desktop.
    TEST_F(AwayChatWindowTest, TextsThatComeWhileTheUserIsAwayStayUnreadAndAlert)
    {
        ASSERT_TRUE(hostEnvironment.contains(u"DBUS_SESSION_BUS_ADDRESS"_s))
            << "no notification server of the test's own";
        waitForRadio();
        const auto click = [](const QString& item) {
            return QJsonObject { { u"do"_s, u"click"_s }, { u"item"_s, item } };
        };
        const struct {
            const char* name;
            QList<QJsonObject> leave;
            QList<QJsonObject> back;
        } cases[] = {
            { "the search over the chat", { click(u"searchButton"_s), shown({ u"searchField"_s }) },
                { click(u"searchBackButton"_s), shown({}, { u"searchField"_s }) } },
        };
        // The user's short name, which makes a channel text alert.
        const QString mention = u"BASE, "_s;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const QString seenText = readAMention(mention);
            const double height = listHeight();

            run(c.leave);
            const int firstAway = sent + 1;
            sendTexts(40, mention);
            waitFor(shown({ equal(u"tabBadgeText"_s, u"text"_s, u"40"_s) }));
            EXPECT_TRUE(test::waitUntil(
                [&] { return alerted(mention + u"Новое "_s); }, std::chrono::seconds(20)))
                << notifications.calls.size() << " notifications" << host->output();
            EXPECT_FALSE(alerted(seenText));

            run(c.back);
            // Back in front, the chat shows the first of them near the top under the divider,
            // as an entry does, and counts as read only those on screen.
            waitFor(shown({ equal(u"messageListPane"_s, u"controller.positioned"_s, true),
                u"newDivider"_s }));
            const ChatLook back = look();
            EXPECT_GE(back.dividerY, 0) << host->output();
            EXPECT_LT(back.dividerY, 0.3 * height);
            const QJsonObject underDivider
                = request({ { u"do"_s, u"rowAt"_s }, { u"item"_s, u"messageList"_s },
                    { u"y"_s, back.dividerY + 1 }, { u"properties"_s, QJsonArray { u"body"_s } } });
            EXPECT_EQ(underDivider.value(u"values"_s).toObject().value(u"body"_s).toString(),
                mention + newText(firstAway))
                << text(underDivider);
            // One more text: of the 41, only those that were on screen count as read, and at
            // least one did. The list stands away from the newest text, so the new one waits
            // below the rows loaded, counted.
            const double onScreen = std::ceil(height / 40);
            sendTexts(1);
            expectUnreadBelowTheScreen(1);
            const ChatLook counted = look();
            EXPECT_EQ(counted.rows, back.rows);
            EXPECT_GE(counted.unread, 41 - onScreen);
            EXPECT_LE(counted.unread, 40);

            // At the newest message again for the next case.
            readToTheNewest();
        }
    }

    // The user works in another window beside a chat left at its newest text: another
    // application's window takes the focus, or this window is minimised and, halfway, shown again
    // without the focus. Texts come, one or ten a second, more than the screen holds, each naming
    // the user: none counts as read and each alerts, and at every look the chat agrees with
    // itself: each text counted unread shows, or the jump button counts it, as the chat tab
    // does. The list follows them only until the first of them would go above the top. With the
    // focus back, nothing moves while texts still come: the row at the top stays where it was,
    // the texts on screen count as read, the others stay counted below.
    TEST_F(AwayChatWindowTest, AChatLeftOnScreenWhileTheUserWorksElsewhereStaysAsItWasLeft)
    {
        ASSERT_TRUE(hostEnvironment.contains(u"DBUS_SESSION_BUS_ADDRESS"_s))
            << "no notification server of the test's own";
        waitForRadio();
        const struct {
            const char* name;
            int everyMs;
            QList<QJsonObject> leave;
            // Halfway through the texts, the user still away.
            QList<QJsonObject> meanwhile;
            QList<QJsonObject> back;
        } cases[] = {
            { "another window in front, a text a second", 1000, { act(u"unfocus"_s) }, {},
                { act(u"focus"_s) } },
            { "another window in front, ten texts a second", 100, { act(u"unfocus"_s) }, {},
                { act(u"focus"_s) } },
            { "minimised and shown again, a text a second", 1000, { act(u"unmap"_s) },
                { act(u"map"_s) }, { act(u"focus"_s) } },
            { "minimised and shown again, ten texts a second", 100, { act(u"unmap"_s) },
                { act(u"map"_s) }, { act(u"focus"_s) } },
        };
        const QString mention = u"BASE, "_s;
        // Texts that still come once the user is back.
        constexpr int afterReturn = 3;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const QString seenText = readAMention(mention);
            const double height = listHeight();
            const QString markBefore = moment(height).marker;

            run(c.leave);
            // More than the screen holds: a text's bubble, with its author line, is over 40 px
            // high.
            const int away = int(std::ceil(height / 48)) + 4;
            const int firstAway = sent + 1;
            int last = sent + away;
            QTimer flow;
            flow.setInterval(c.everyMs);
            QObject::connect(&flow, &QTimer::timeout, [&] {
                if (sent < last)
                    sendTexts(1, mention);
            });
            flow.start();
            bool midway = c.meanwhile.isEmpty();
            int looks = 0;
            int disagreeing = 0;
            std::string firstDisagreeing;
            Moment now;
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < away * c.everyMs + shownLimitMs) {
                now = moment(height);
                ++looks;
                if (!now.agrees() || now.marker != markBefore) {
                    if (disagreeing++ == 0)
                        firstDisagreeing = now.describe() + ", read mark "
                            + now.marker.toStdString() + " at "
                            + std::to_string(sent - firstAway + 1) + " texts";
                }
                if (!midway && sent - firstAway + 1 >= away / 2) {
                    run(c.meanwhile);
                    midway = true;
                }
                if (sent == last && now.unread == away)
                    break;
                const qint64 at = clock.elapsed();
                (void)test::waitUntil(
                    [&] { return clock.elapsed() >= at + c.everyMs / 4; }, std::chrono::seconds(5));
            }
            EXPECT_EQ(now.unread, away) << now.describe() << host->output();
            EXPECT_EQ(disagreeing, 0)
                << "of " << looks << " looks, the first: " << firstDisagreeing << host->output();
            EXPECT_TRUE(now.button) << now.describe();
            EXPECT_TRUE(test::waitUntil(
                [&] { return alerted(mention + newText(firstAway)); }, std::chrono::seconds(20)))
                << notifications.calls.size() << " notifications" << host->output();
            EXPECT_FALSE(alerted(seenText));

            // Back in front while texts still come: the top row stays, the texts on screen count
            // as read and the others stay counted.
            const Moment left = moment(height);
            last += afterReturn;
            run(c.back);
            Moment back;
            EXPECT_TRUE(test::waitUntil(
                [&] {
                    back = moment(height);
                    return sent == last
                        && back.unread
                        == away + afterReturn - (back.oldestShowing - back.newestShowing + 1);
                },
                std::chrono::seconds(20)))
                << back.describe() << " after " << left.describe() << host->output();
            flow.stop();
            EXPECT_EQ(back.topId, left.topId) << back.describe() << " after " << left.describe();
            EXPECT_NEAR(back.topY, left.topY, 0.5);
            EXPECT_TRUE(back.agrees()) << back.describe();
            EXPECT_GT(back.unread, 0) << back.describe();

            // At the newest message again for the next case.
            readToTheNewest();
        }
    }

    // Two radios of other own node numbers, each with its own node database: reading one radio's
    // LongFast to its newest changes nothing of the other's unread texts. The user reads A's
    // LongFast, opens another chat while 50 texts of A come, connects B from the connection page
    // and reads B's LongFast, whose texts are all later than A's, to its newest, then connects A
    // again: A's 50 texts are still unread, and its chat enters at the first of them.
    TEST_F(ChatWindowTest, ReadingOneRadioLeavesTheOtherRadiosTextsUnread)
    {
        test::FakeNode field = test::FakeNode::standard(0x2345bcde, u"Field"_s, u"FLD"_s);
        field.addNeighbours(20, firstNeighbour);
        test::FakeRadio other(field);
        waitForRadio();

        // Texts on the primary channel from the neighbours, a second apart from `secondsAgo`
        // before the start on, each "<lead> <n>"; the time the radio heard the last of them (in
        // whole seconds, as the radio tells it).
        const auto sendFrom = [&](test::FakeRadio& to, quint32 firstId, int first, int count,
                                  qint64 secondsAgo, const QString& lead) {
            for (int i = first; i < first + count; ++i)
                to.send(test::FakeRadio::channelText(firstId + quint32(i),
                    firstNeighbour + quint32(i % 20), u"%1 %2"_s.arg(lead).arg(i + 1),
                    started.addSecs(-secondsAgo + i)));
            return QDateTime::fromSecsSinceEpoch(
                started.addSecs(-secondsAgo + first + count - 1).toSecsSinceEpoch());
        };
        // Connects from the connection page's address field, as the user does.
        const auto connectTo = [&](const test::FakeRadio& to) {
            open(u"/connection"_s, shown({ u"hostField"_s }));
            const QJsonObject type { { u"do"_s, u"type"_s }, { u"item"_s, u"hostField"_s },
                { u"text"_s, QString() } };
            request(type);
            key(u"Ctrl+A"_s);
            key(u"Backspace"_s);
            const QString address = u"127.0.0.1:%1"_s.arg(to.port());
            QJsonObject typing = type;
            typing.insert(u"text"_s, address);
            EXPECT_EQ(request(typing).value(u"text"_s).toString(), address);
            // The field connects on Return and lets the key go on, as a text field does.
            EXPECT_EQ(key(u"Return"_s).substr(0, 9), "hostField");
        };
        // Opens the primary channel, whose texts all fit on the screen, and waits until the read
        // mark stands at `newest`: the chat is read to its newest text.
        const auto readTheChannel = [&](const QDateTime& newest) {
            open(u"/chat/longfast"_s,
                shown({ equal(u"messageListPane"_s, u"controller.positioned"_s, true) },
                    { u"feedLoading"_s }));
            QString mark;
            EXPECT_TRUE(test::waitUntil(
                [&] {
                    mark = request({ { u"do"_s, u"read"_s }, { u"item"_s, u"chatFeed"_s },
                                       { u"properties"_s, QJsonArray { u"model.readMarker"_s } } })
                               .value(u"values"_s)
                               .toObject()
                               .value(u"model.readMarker"_s)
                               .toString();
                    return QDateTime::fromString(mark, Qt::ISODateWithMs) == newest;
                },
                std::chrono::seconds(20)))
                << mark.toStdString() << " for " << newest.toString(Qt::ISODateWithMs).toStdString()
                << host->output();
        };

        // A's LongFast read to its newest text, then another chat while 50 more texts of A come.
        readTheChannel(sendFrom(*radio, 0x70000, 0, 5, 1000, u"A"_s));
        open(u"/chat/дача"_s, shown({ equal(u"feedTitle"_s, u"text"_s, u"Дача"_s) }));
        sendFrom(*radio, 0x70000, 5, 50, 1000, u"A"_s);
        waitFor(shown({ equal(u"tabBadgeText"_s, u"text"_s, u"50"_s) }));

        // B, with texts later than all of A's, read to its newest.
        const qsizetype handshakesOfA = radio->wantConfigIds().size();
        connectTo(other);
        ASSERT_TRUE(test::waitUntil(
            [&] { return other.wantConfigIds().size() >= 2; }, std::chrono::seconds(60)))
            << host->output();
        const QDateTime newestOfB = sendFrom(other, 0x80000, 0, 5, 100, u"B"_s);
        open(u"/chat"_s, shown({ equal(u"chatListPane"_s, u"model.totalUnread"_s, 5) }));
        readTheChannel(newestOfB);

        // A again: its 50 texts still unread, and its LongFast enters at the first of them.
        open(u"/chat/дача"_s, shown({ equal(u"feedTitle"_s, u"text"_s, u"Дача"_s) }));
        connectTo(*radio);
        ASSERT_TRUE(
            test::waitUntil([&] { return radio->wantConfigIds().size() >= handshakesOfA + 2; },
                std::chrono::seconds(60)))
            << host->output();
        open(u"/chat"_s,
            shown({ equal(u"chatListPane"_s, u"model.totalUnread"_s, 50),
                equal(u"unreadBadgeText"_s, u"text"_s, u"50"_s),
                equal(u"tabBadgeText"_s, u"text"_s, u"50"_s) }));
        open(u"/chat/longfast"_s,
            shown(
                { equal(u"messageListPane"_s, u"controller.positioned"_s, true), u"newDivider"_s },
                { u"feedLoading"_s }));
        const ChatLook entry = look();
        const QJsonObject under
            = request({ { u"do"_s, u"rowAt"_s }, { u"item"_s, u"messageList"_s },
                { u"y"_s, entry.dividerY + 1 }, { u"properties"_s, QJsonArray { u"body"_s } } });
        EXPECT_EQ(under.value(u"values"_s).toObject().value(u"body"_s).toString(), u"A 6"_s)
            << host->output();
    }

    // A reader who loaded older texts, left the chat away from its newest text while 2,000 came
    // (its rows held, the new ones waiting below them), and went to another tab while more came,
    // then opens another chat, as a notification's tap does: the page with the held rows goes.
    // Its items are laid out once more as they are taken apart, and the list must build no rows
    // then (it built hundreds from a file whose ids were gone, each warning three times, and the
    // window sometimes crashed).
    TEST_F(ChatWindowTest, APageGoingAwayBuildsNoRowsOnItsWay)
    {
        waitForRadio();
        const auto kept = [&](const QString& property) {
            const QJsonObject read
                = host->request({ { u"do"_s, u"read"_s }, { u"item"_s, u"chatFeed"_s },
                    { u"outOfScene"_s, true }, { u"properties"_s, QJsonArray { property } } });
            return read.value(u"values"_s).toObject().value(property).toDouble(-1);
        };
        sendTexts(1500);
        open(u"/chat"_s, shown({ equal(u"chatListPane"_s, u"model.totalUnread"_s, 1500) }));
        open(u"/chat/longfast"_s,
            shown(
                { equal(u"messageListPane"_s, u"controller.positioned"_s, true), u"newDivider"_s },
                { u"feedLoading"_s }));
        // The chat opens at its first unread text, the oldest of all: to its newest texts, then
        // twice up to the oldest text loaded, where the list loads older ones.
        EXPECT_EQ(key(u"End"_s), "messageListKeys took it");
        waitFor(shown({ equal(u"messageListPane"_s, u"controller.nearBottom"_s, true) }));
        for (int i = 0; i < 2; ++i) {
            const double rows = look().rows;
            EXPECT_EQ(key(u"Ctrl+Home"_s), "messageListKeys took it");
            waitFor(shown({ atLeast(u"chatFeed"_s, u"model.feedRowCount"_s, rows + 1) }));
        }
        EXPECT_EQ(key(u"End"_s), "messageListKeys took it");
        waitFor(shown({ equal(u"messageListPane"_s, u"controller.nearBottom"_s, true) }));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(key(u"PgUp"_s), "messageListKeys took it");
        sendTexts(2000);
        const QJsonObject held
            = host->request(QJsonObject { { u"do"_s, u"waitShown"_s }, { u"timeoutMs"_s, 120000 },
                                { u"expect"_s,
                                    QJsonArray { count(u"chatFeed"_s, u"model.unreadCount"_s, 2000),
                                        equal(u"chatFeed"_s, u"model.holdingRows"_s, true) } } },
                130000);
        ASSERT_TRUE(held.value(u"ok"_s).toBool()) << text(held) << host->output();

        // Another tab keeps the chat's page out of the window's scene, and its feed follows the
        // texts that come, one by one.
        open(u"/nodes"_s, shown({ atLeast(u"nodeList"_s, u"count"_s, 1) }));
        for (int i = 0; i < 40; ++i) {
            const double unread = kept(u"model.unreadCount"_s);
            ASSERT_GE(unread, 0) << "the chat's page is not kept";
            sendTexts(1);
            ASSERT_TRUE(test::waitUntil(
                [&] { return kept(u"model.unreadCount"_s) > unread; }, std::chrono::seconds(20)));
        }
        open(u"/chat/дача"_s, shown({ equal(u"feedTitle"_s, u"text"_s, u"Дача"_s) }));
        const QStringList warnings = host->qmlWarnings();
        EXPECT_TRUE(warnings.isEmpty())
            << warnings.size() << " QML warning(s), the first: " << warnings.value(0).toStdString();
    }

    // The radio's nodes heard over two days: the node list's default day lets about half in.
    class NodeListWindowTest : public ChatWindowTest {
    protected:
        NodeListWindowTest() { heardHours = 48; }

        // The node list's title counts ("M из N"): the nodes that pass the filter, and all.
        std::pair<int, int> titleCounts()
        {
            const QString counts
                = request({ { u"do"_s, u"read"_s }, { u"item"_s, u"nodesPage"_s },
                              { u"properties"_s, QJsonArray { u"model.shortTitle"_s } } })
                      .value(u"values"_s)
                      .toObject()
                      .value(u"model.shortTitle"_s)
                      .toString();
            const QStringList parts = counts.split(u" из "_s);
            return { parts.value(0).toInt(), parts.value(parts.size() - 1).toInt() };
        }

        int listCount()
        {
            return request({ { u"do"_s, u"read"_s }, { u"item"_s, u"nodeList"_s },
                               { u"properties"_s, QJsonArray { u"count"_s } } })
                .value(u"values"_s)
                .toObject()
                .value(u"count"_s)
                .toInt(-1);
        }

        double frames()
        {
            return request({ { u"do"_s, u"frames"_s } }).value(u"count"_s).toDouble();
        }

        // The node of the row the list shows at height `y`; 0 where it shows none.
        double numAt(double y)
        {
            const QJsonObject row = request({ { u"do"_s, u"rowAt"_s }, { u"item"_s, u"nodeList"_s },
                { u"y"_s, y }, { u"properties"_s, QJsonArray { u"num"_s } } });
            return row.value(u"values"_s).toObject().value(u"num"_s).toDouble();
        }

        // The pointer moves to `x`, `y` of the list and rests there.
        void moveOnList(double x, double y)
        {
            const QJsonObject moved = request({ { u"do"_s, u"move"_s },
                { u"item"_s, u"nodeList"_s }, { u"x"_s, x }, { u"y"_s, y } });
            ASSERT_TRUE(moved.value(u"ok"_s).toBool()) << text(moved);
        }

        // Waits until every node of the radio is stored (the own one too) and the list shows
        // those that pass its filter; how many do (0 when it did not come to that).
        int waitForList()
        {
            std::pair<int, int> counts;
            EXPECT_TRUE(test::waitUntil(
                [&] {
                    counts = titleCounts();
                    return counts.second == neighbourCount + 1 && listCount() == counts.first;
                },
                std::chrono::seconds(shownLimitMs / 1000)))
                << counts.first << " of " << counts.second << ", " << listCount() << " listed"
                << host->output();
            return counts.second == neighbourCount + 1 ? counts.first : 0;
        }

        // Whether the node list holds its order for the user.
        bool held()
        {
            return request({ { u"do"_s, u"read"_s }, { u"item"_s, u"nodesPage"_s },
                               { u"properties"_s, QJsonArray { u"model.hold.held"_s } } })
                .value(u"values"_s)
                .toObject()
                .value(u"model.hold.held"_s)
                .toBool();
        }

        // A text from node `num`, heard now.
        void textFrom(quint32 num)
        {
            radio->send(test::FakeRadio::channelText(0x70000 + num, num,
                u"Первый раз в эфире %1"_s.arg(num), QDateTime::currentDateTimeUtc()));
        }
    };

    // The user opens the chats and the map before the nodes, so that their pages live on in
    // hidden tabs, and leaves the pointer on the node list while nodes never heard before send
    // texts: the list takes in every node that passes its filter (a pointer at rest holds the
    // list's order only a while), the window stops drawing once nothing changes, and the host
    // quits without a warning.
    TEST_F(NodeListWindowTest, ThePointerOnTheListKeepsNoNodeOut)
    {
        waitForRadio();
        open(u"/chat"_s, shown({ u"chatListPane"_s }));
        open(u"/map"_s, shown({ u"mapView"_s, u"mapMarkers"_s }));
        open(u"/nodes"_s, shown({ atLeast(u"nodeList"_s, u"count"_s, 1) }));
        // Every node of the radio is stored (the own one too), and the list shows those that pass.
        const int passing = waitForList();
        ASSERT_GT(passing, 0);
        ASSERT_LT(passing, neighbourCount);

        // The pointer comes onto the list and rests there; each text comes once the one before
        // has brought its node in.
        const QJsonObject moved = request({ { u"do"_s, u"move"_s }, { u"item"_s, u"nodeList"_s } });
        ASSERT_TRUE(moved.value(u"ok"_s).toBool()) << text(moved);
        constexpr int newNodes = 20;
        constexpr quint32 firstNew = firstNeighbour + 0x1000;
        for (int i = 0; i < newNodes; ++i) {
            radio->send(test::FakeRadio::channelText(0x70000 + quint32(i), firstNew + quint32(i),
                u"Первый раз в эфире %1"_s.arg(i + 1), QDateTime::currentDateTimeUtc()));
            ASSERT_TRUE(test::waitUntil([&] { return titleCounts().first == passing + i + 1; },
                std::chrono::seconds(shownLimitMs / 1000)))
                << titleCounts().first << " for " << passing + i + 1;
        }
        EXPECT_TRUE(test::waitUntil([&] { return listCount() == passing + newNodes; },
            std::chrono::seconds(shownLimitMs / 1000)))
            << listCount() << " listed of " << passing + newNodes;

        // Nothing changes any more: the window draws no frame for two seconds on end.
        double last = frames();
        QElapsedTimer still;
        still.start();
        EXPECT_TRUE(test::waitUntil(
            [&] {
                const double now = frames();
                if (now != last) {
                    last = now;
                    still.restart();
                }
                return still.elapsed() >= 2000;
            },
            std::chrono::seconds(60)))
            << "the window went on drawing: " << last << " frames";

        EXPECT_EQ(host->quit(), 0);
        const std::string output = host->output();
        EXPECT_EQ(output.find("QObject::connect"), std::string::npos) << output;
        const QStringList warnings = host->qmlWarnings();
        EXPECT_TRUE(warnings.isEmpty()) << warnings.size() << " QML warning(s):\n"
                                        << warnings.join(u'\n').toStdString();
        host.reset();
    }

    // The user brings the pointer onto a row of the node list to read it and leaves it there
    // while nodes never heard before send texts: the rows stay where they are for as long as the
    // pointer rests (well past the hold's own while after a press), each new node comes into the
    // list below them, and the new order shows once the pointer leaves. Resized under a resting
    // pointer, the window lets the order go: the pointer rests where the user did not bring it.
    TEST_F(NodeListWindowTest, ARestingPointerHoldsTheRows)
    {
        waitForRadio();
        open(u"/nodes"_s, shown({ atLeast(u"nodeList"_s, u"count"_s, 1) }));
        const int passing = waitForList();
        ASSERT_GT(passing, 8);
        const double rowHeight
            = request({ { u"do"_s, u"rowAt"_s }, { u"item"_s, u"nodeList"_s }, { u"y"_s, 1 } })
                  .value(u"height"_s)
                  .toDouble();
        ASSERT_GT(rowHeight, 0);
        // The own node stays on top; the node heard last comes right below it.
        const double newestY = 1.5 * rowHeight;
        const double aimedY = 3.5 * rowHeight;
        const double newest = numAt(newestY);
        ASSERT_GT(newest, 0);

        // Onto the list at its top, then down to the fourth row.
        moveOnList(40, 10);
        moveOnList(60, aimedY);
        const double aimed = numAt(aimedY);
        ASSERT_GT(aimed, 0);

        constexpr quint32 firstNew = firstNeighbour + 0x2000;
        quint32 nextNew = firstNew;
        int listed = passing;
        // Each text comes once the one before has brought its node in.
        const auto newNodeComesIn = [&] {
            textFrom(nextNew++);
            ++listed;
            return test::waitUntil(
                [&] { return titleCounts().first == listed && listCount() == listed; },
                std::chrono::seconds(shownLimitMs / 1000));
        };
        QElapsedTimer resting;
        resting.start();
        while (resting.elapsed() < 2 * OrderHold::lingerTime.count() || nextNew < firstNew + 3) {
            ASSERT_TRUE(newNodeComesIn())
                << titleCounts().first << ", " << listCount() << " listed for " << listed;
            ASSERT_EQ(numAt(newestY), newest) << "after " << resting.elapsed() << " ms";
            ASSERT_EQ(numAt(aimedY), aimed) << "after " << resting.elapsed() << " ms";
        }

        // The pointer leaves for the placeholder beside the list: the new nodes go up to the top
        // of the list (nodes heard within one second keep no order among themselves), and the
        // row the pointer rested on moves down.
        const QJsonObject left
            = request({ { u"do"_s, u"move"_s }, { u"item"_s, u"nodesPlaceholder"_s } });
        ASSERT_TRUE(left.value(u"ok"_s).toBool()) << text(left);
        EXPECT_TRUE(
            test::waitUntil([&] { return numAt(newestY) >= firstNew && numAt(aimedY) != aimed; },
                std::chrono::seconds(shownLimitMs / 1000)))
            << numAt(newestY) << " below the own node, " << numAt(aimedY) << " in the fourth row";

        // Back onto the list, resting again; a new node comes in below the rows held.
        moveOnList(40, 10);
        moveOnList(60, aimedY);
        const double aimedAgain = numAt(aimedY);
        ASSERT_TRUE(newNodeComesIn());
        ASSERT_EQ(numAt(aimedY), aimedAgain);
        ASSERT_TRUE(held());
        const QJsonObject state = request({ { u"do"_s, u"state"_s } });
        const QJsonObject resized
            = request({ { u"do"_s, u"resize"_s }, { u"width"_s, state.value(u"width"_s).toInt() },
                { u"height"_s, state.value(u"height"_s).toInt() - 100 } });
        ASSERT_TRUE(resized.value(u"ok"_s).toBool()) << text(resized);
        EXPECT_TRUE(
            test::waitUntil([&] { return !held(); }, std::chrono::seconds(shownLimitMs / 1000)))
            << "the rows held after the resize: " << text(request({ { u"do"_s, u"state"_s } }));
    }

} // namespace
} // namespace korvane
