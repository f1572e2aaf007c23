#include "app/link_level.h"
#include "app/shell/link_badge_model.h"
#include "app/shell/shell_model.h"
#include "app/shell/update_banner_model.h"
#include "app/shell_providers.h"

#include "app_fixture.h"
#include "core/radio/endpoint.h"
#include "core/radio/radio_session.h"
#include "support/fake_link_opener.h"
#include "support/fake_radio.h"
#include "support/reserved_port.h"
#include "support/task_runner.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // Link levels (the mirror globe).
    const QColor yellow = QColor::fromRgba(0xFFF2B705);
    const QColor green = QColor::fromRgba(0xFF34C759);
    const QColor red = QColor::fromRgba(0xFFFF453A);
    // Radio states (the state dot, and the node label beside the globe).
    const QColor idleGrey = QColor::fromRgba(0xFF9AA0A6);
    const QColor readyGreen = QColor::fromRgba(0xFF34A853);
    const QColor reconnectRed = QColor::fromRgba(0xFFD93025);

    TEST(ShellModelTest, UnreadBadgeTexts)
    {
        const std::pair<qint64, QString> cases[] = { { -3, QString() }, { 0, QString() },
            { 1, u"1"_s }, { 99, u"99"_s }, { 100, u"99+"_s }, { 123456, u"99+"_s } };
        ShellModel shell;
        QSignalSpy changed(&shell, &ShellModel::unreadCountChanged);
        for (const auto& [count, text] : cases) {
            SCOPED_TRACE(count);
            EXPECT_EQ(ShellModel::unreadBadgeText(count), text);
            shell.setUnreadCount(count);
            EXPECT_EQ(shell.chatBadge(), text);
        }
        EXPECT_EQ(changed.count(), 6);
    }

    TEST(ShellModelTest, FiveTabsInOrderAndNothingShownUntilFed)
    {
        const QVariantList tabs = ShellModel::tabs();
        QStringList labels, roots;
        for (const QVariant& tab : tabs) {
            labels << tab.toMap().value(u"label"_s).toString();
            roots << tab.toMap().value(u"root"_s).toString();
        }
        EXPECT_EQ(
            labels, (QStringList { u"Чат"_s, u"Ноды"_s, u"Карта"_s, u"Связь"_s, u"Настройки"_s }));
        EXPECT_EQ(roots,
            (QStringList { u"/chat"_s, u"/nodes"_s, u"/map"_s, u"/connection"_s, u"/settings"_s }));
        ShellModel shell;
        EXPECT_TRUE(shell.chatBadge().isEmpty());
        EXPECT_FALSE(shell.updateAvailable());
        EXPECT_EQ(shell.radioStateText(), u"не подключено"_s);
    }

    TEST(LinkLevelTest, RadioStatesAndTheirLevelsTextsAndColours)
    {
        struct Case {
            RadioState state;
            LinkLevel level;
            const char16_t* text;
            QRgb dot;
        };
        const Case cases[] = {
            { RadioState::idle, LinkLevel::disconnected, u"не подключено", 0xFF9AA0A6 },
            { RadioState::connecting, LinkLevel::connecting, u"подключение", 0xFFF29900 },
            { RadioState::configuring, LinkLevel::connecting, u"получение конфигурации",
                0xFFF29900 },
            { RadioState::loadingNodes, LinkLevel::connecting, u"загрузка нод", 0xFFF29900 },
            { RadioState::ready, LinkLevel::connected, u"на связи", 0xFF34A853 },
            { RadioState::waitingReconnect, LinkLevel::connecting, u"ожидание переподключения",
                0xFFD93025 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(radioStateName(c.state).toStdString());
            EXPECT_EQ(linkLevel(c.state), c.level);
            EXPECT_EQ(radioStateText(c.state), QString::fromUtf16(c.text));
            EXPECT_EQ(radioStateColor(c.state).rgba(), c.dot);
        }
        EXPECT_EQ(mirrorLinkLevel(MirrorState::connected), LinkLevel::connected);
        EXPECT_EQ(mirrorLinkLevel(MirrorState::waiting), LinkLevel::disconnected);
        EXPECT_EQ(mirrorLinkLevel(MirrorState::idle), LinkLevel::connecting);
        EXPECT_EQ(mirrorLinkLevel(MirrorState::connecting), LinkLevel::connecting);
    }

    LinkBadgeView globe(QColor colour, QString tooltip, LinkBadgeView view = {})
    {
        view.showGlobe = true;
        view.globeColor = colour;
        view.globeTooltip = std::move(tooltip);
        return view;
    }

    LinkBadgeView label(QString text, QColor colour, QString tooltip, LinkBadgeView view = {})
    {
        view.showLabel = true;
        view.label = std::move(text);
        view.labelColor = colour;
        view.labelTooltip = std::move(tooltip);
        return view;
    }

    TEST(LinkBadgeModelTest, Composition)
    {
        struct Case {
            const char* name;
            RadioState radio;
            std::optional<MirrorState> mirror;
            QString shortName, longName;
            LinkBadgeView expected;
        };
        const Case cases[] = {
            { "nothing takes no space", RadioState::ready, std::nullopt, {}, {}, {} },
            { "connected mirror alone: a green globe", RadioState::idle, MirrorState::connected, {},
                {}, globe(green, u"Зеркало: на связи"_s) },
            { "waiting mirror: red", RadioState::idle, MirrorState::waiting, {}, {},
                globe(red, u"Зеркало: нет связи"_s) },
            { "idle radio with an own row: grey label, as the dot", RadioState::idle, std::nullopt,
                u"BASE"_s, u"Base station"_s,
                label(u"BASE"_s, idleGrey, u"Base station: не подключена"_s) },
            { "no long name: the short name in the tooltip", RadioState::ready, std::nullopt,
                u"BS"_s, {}, label(u"BS"_s, readyGreen, u"BS: подключена"_s) },
            { "both, reconnecting: the label red as the dot", RadioState::waitingReconnect,
                MirrorState::connecting, u"BS"_s, u"Base"_s,
                label(u"BS"_s, reconnectRed, u"Base: подключение"_s,
                    globe(yellow, u"Зеркало: подключение"_s)) },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const LinkBadgeView view
                = LinkBadgeModel::compose(c.radio, c.mirror, c.shortName, c.longName);
            EXPECT_EQ(view, c.expected);
            EXPECT_EQ(view.isEmpty(), !c.expected.showGlobe && !c.expected.showLabel);
        }
    }

    class ShellWithContainerTest : public test::AppFixture {
    protected:
        static constexpr quint32 ownNum = 0x1234;

        template <class T> T await(QFuture<T> future)
        {
            EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }));
            return future.result();
        }
    };

    TEST_F(ShellWithContainerTest, OwnRowOfTheActiveDatabaseShowsWhileTheRadioIsIdle)
    {
        container->overrideValue(activeNodeDbProvider, ownNum);
        await(database()->database().insert(NodesTable(),
            NodesCompanion::insert(
                { .num = qint64(ownNum), .longName = u"Base"_s, .shortName = u"BS"_s })));

        LinkBadgeModel badge;
        badge.setContainer(container.get());
        ASSERT_TRUE(test::waitUntil([&] { return badge.showLabel(); }));
        EXPECT_EQ(badge.label(), u"BS"_s);
        EXPECT_EQ(badge.labelColor(), idleGrey);
        EXPECT_EQ(badge.labelTooltip(), u"Base: не подключена"_s);
        EXPECT_FALSE(badge.showGlobe());

        // The row is live: a rename shows, a removal empties the badge.
        await(database()->database().update(NodesTable(), NodesCompanion { .shortName = u"B2"_s },
            SqlExpression::equal(
                SqlExpression::column(NodesTable::num), SqlExpression::value(qint64(ownNum)))));
        ASSERT_TRUE(test::waitUntil([&] { return badge.label() == u"B2"_s; }));
        await(database()->deleteNode(ownNum));
        ASSERT_TRUE(test::waitUntil([&] { return badge.isEmpty(); }));

        ShellModel shell;
        shell.setContainer(container.get());
        EXPECT_EQ(shell.radioState(), RadioState::idle);
        EXPECT_EQ(shell.radioStateColor().rgba(), 0xFF9AA0A6);
    }

    TEST_F(ShellWithContainerTest, WithoutARadioTheBadgeIsEmpty)
    {
        LinkBadgeModel badge;
        badge.setContainer(container.get());
        EXPECT_EQ(container->read(ownNodeNumProvider), 0u);
        const auto node = container->read(linkNodeProvider);
        EXPECT_TRUE(node.hasValue());
        EXPECT_FALSE(node.value().has_value());
        EXPECT_TRUE(badge.isEmpty());
    }

    // With the application's own packet writer and a fake radio to connect to.
    class LinkBadgeWithRadioTest : public test::AppFixture {
    protected:
        LinkBadgeWithRadioTest()
        {
            realWriter = true;
            makeContainer();
        }

        test::FakeRadio radio;
    };

    // The badge and the rail's dot tell one story, and a name shows only for a radio that has
    // been on the link: after "Отключить" the radio's name stays in the idle grey; a new target
    // that never gets ready shows no name, not even the previous radio's.
    TEST_F(LinkBadgeWithRadioTest, ANameShowsOnlyForTheTargetThatWasReady)
    {
        LinkBadgeModel badge;
        badge.setContainer(container.get());
        ShellModel shell;
        shell.setContainer(container.get());
        const std::shared_ptr<RadioSession> session = container->read(radioProvider);

        test::startTask(session->connect(radio.target(clock)));
        ASSERT_TRUE(test::waitUntil(
            [&] { return session->state() == RadioState::ready && badge.label() == u"BASE"_s; }));
        EXPECT_EQ(badge.labelColor(), readyGreen);
        EXPECT_EQ(badge.labelColor(), shell.radioStateColor());

        ASSERT_TRUE(test::runTask(session->disconnect()).finished);
        ASSERT_TRUE(test::waitUntil([&] { return badge.labelColor() == idleGrey; }));
        EXPECT_EQ(shell.radioStateColor(), idleGrey);
        EXPECT_EQ(badge.label(), u"BASE"_s);
        EXPECT_EQ(badge.labelTooltip(), u"Base: не подключена"_s);

        // A port nothing listens on: the attempt fails and the session waits to try again.
        const test::ReservedPort dead;
        ASSERT_NE(dead.port(), 0);
        test::startTask(session->connect(
            Endpoint(EndpointKind::tcp, u"127.0.0.1:%1"_s.arg(dead.port())).toTarget(clock)));
        ASSERT_TRUE(test::waitUntil(
            [&] { return session->state() == RadioState::waitingReconnect && badge.isEmpty(); }));
        EXPECT_EQ(container->read(linkNodeNumProvider), 0u);
        // The node database in use is still the previous radio's.
        EXPECT_EQ(container->read(activeNodeDbProvider), radio.node().num());

        test::startTask(session->connect(radio.target(clock)));
        ASSERT_TRUE(test::waitUntil(
            [&] { return session->state() == RadioState::ready && badge.label() == u"BASE"_s; }));
        EXPECT_EQ(badge.labelColor(), shell.radioStateColor());
    }

    TEST_F(ShellWithContainerTest, UpdateBannerSummaryButtonsAndDismissal)
    {
        UpdateBannerModel banner;
        EXPECT_FALSE(banner.isShown());
        banner.setContainer(container.get());

        banner.showRelease(u"1.4.0"_s, u"https://example.org/releases/1.4.0"_s,
            u"## What's new\n- **Faster** map\n  with _less_ memory\n\n## Fixes\nSmall fixes"_s);
        EXPECT_TRUE(banner.isShown());
        EXPECT_EQ(banner.title(), u"Вышла версия 1.4.0"_s);
        EXPECT_TRUE(banner.hasNotes());
        EXPECT_EQ(banner.summary(), u"Small fixes\nWhat's new · Fixes"_s);
        EXPECT_EQ(banner.notes().size(), 4);
        EXPECT_EQ(banner.notes()[1].toMap().value(u"kind"_s), u"bullet"_s);
        EXPECT_TRUE(banner.canDownload());

        banner.dismiss();
        ASSERT_TRUE(test::waitUntil([&] { return !banner.isShown(); }));
        EXPECT_EQ(await(appDb()->getSetting(u"update.dismissed"_s)), u"1.4.0"_s);
    }

    TEST(UpdateBannerModelTest, NoDetailsWithoutNotesAndOnlyWebPagesOpen)
    {
        test::FakeLinkOpener opener;
        UpdateBannerModel banner;
        banner.setLinkOpener(&opener);

        banner.showRelease(u"2.0.0"_s, u"http://example.org/r"_s, u"\n\n  \n"_s);
        EXPECT_TRUE(banner.isShown());
        EXPECT_FALSE(banner.hasNotes());
        EXPECT_TRUE(banner.summary().isEmpty());
        EXPECT_TRUE(banner.download());
        EXPECT_EQ(opener.opened, QList<QUrl> { QUrl(u"http://example.org/r"_s) });

        for (const QString& page :
            { u"file:///etc/passwd"_s, u"javascript:alert(1)"_s, u"https://"_s, QString() }) {
            SCOPED_TRACE(page.toStdString());
            banner.showRelease(u"2.0.1"_s, page, {});
            EXPECT_FALSE(banner.canDownload());
            EXPECT_FALSE(banner.download());
        }
        EXPECT_EQ(opener.opened.size(), 1);

        // Without a container there is nowhere to store a dismissal; the banner stays.
        banner.dismiss();
        EXPECT_TRUE(banner.isShown());
    }

} // namespace
} // namespace korvane
