#include "app/app_instance.h"

#include "app/app_setting_keys.h"
#include "app/core_providers.h"
#include "app/provider_container.h"
#include "app/uncaught_error_hook.h"
#include "core/async/virtual_clock.h"
#include "core/common/error.h"
#include "core/radio/journal.h"
#include "data/database/app_database.h"
#include "mirror/mirror_config.h"
#include "ui/theme/theme.h"

#include "data/nodedb/node_db_files.h"
#include "mirror/web_socket_peer.h"
#include "support/fake_emoji_support.h"
#include "support/fake_platform_services.h"
#include "support/qml_warnings.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    QStringList textsOf(const QList<JournalLine>& lines)
    {
        QStringList texts;
        for (const JournalLine& line : lines)
            texts.append(line.text());
        return texts;
    }

    class AppInstanceTest : public ::testing::Test {
    protected:
        void setSetting(const QString& key, const QString& value)
        {
            test::resultOf(instance->container().read(appDatabaseProvider)->setSetting(key, value));
        }
        QStringList journalTexts()
        {
            return textsOf(instance->container().read(journalProvider)->lines());
        }
        QString journalFileText() const
        {
            QFile file(QDir(root).filePath(u"logs/journal.log"_s));
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        }
        // The write-ahead logs left beside the databases.
        QStringList leftoverLogs() const
        {
            return QDir(root).entryList({ u"*.sqlite-wal"_s }, QDir::Files);
        }

        QTemporaryDir dir;
        QString root = dir.path();
        test::FakePlatform platform;
        std::unique_ptr<AppInstance> instance
            = std::make_unique<AppInstance>(platform.services.get(), AppPaths::under(root));
    };

    // The run journals its start first, chooses the node database, and its end leaves the
    // journal on disk and every database closed and checkpointed.
    TEST_F(AppInstanceTest, JournalsTheStartFirstAndEndsWithTheJournalOnDiskAndDatabasesClosed)
    {
        instance->start();
        EXPECT_EQ(journalTexts().value(0), u"Запуск приложения"_s);
        EXPECT_TRUE(instance->container().isBuilt(activeNodeDbProvider));
        EXPECT_EQ(instance->container().read(activeNodeDbProvider), 0u);
        // Work on both databases, as the first screen does.
        const std::shared_ptr<AppDatabase> db = instance->container().read(databaseProvider);
        test::resultOf(db->setSetting(u"test.key"_s, u"1"_s));
        ASSERT_FALSE(leftoverLogs().isEmpty()); // the write-ahead log is in use while open

        instance.reset();
        EXPECT_TRUE(db->database().isClosed());
        EXPECT_TRUE(journalFileText().contains(u"Запуск приложения"_s))
            << journalFileText().toStdString();
        EXPECT_EQ(leftoverLogs(), QStringList()) << leftoverLogs().join(u' ').toStdString();
        EXPECT_TRUE(QFile::exists(AppDatabase::pathOf(root, AppDatabase::appDbName())));
    }

    // A damaged application database is reported after the start line and the run goes on with
    // node database 0.
    TEST_F(AppInstanceTest, ADamagedApplicationDatabaseIsJournalledAfterTheStartLine)
    {
        QFile damaged(AppDatabase::pathOf(root, AppDatabase::appDbName()));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(4096, 'x'));
        damaged.close();

        instance->start();
        const QStringList texts = journalTexts();
        ASSERT_GE(texts.size(), 2);
        EXPECT_EQ(texts.value(0), u"Запуск приложения"_s);
        EXPECT_TRUE(texts.value(1).startsWith(u"Базы нод: "_s)) << texts.value(1).toStdString();
        EXPECT_EQ(instance->container().read(activeNodeDbProvider), 0u);
    }

    // Once the first screen is up, the emoji picker's font check runs on a worker thread, so the
    // picker's first opening finds every answer ready.
    TEST_F(AppInstanceTest, ChecksTheEmojiFontsOffTheUiThreadAfterTheStart)
    {
        instance->start();
        QQmlEngine engine;
        instance->attachTo(engine);
        EXPECT_FALSE(platform.emoji->isCheckStarted());
        ASSERT_TRUE(
            test::waitUntil([&] { return platform.emoji->isChecked(); }, std::chrono::seconds(10)));
        EXPECT_GT(platform.emoji->asked(), 3000);
        EXPECT_EQ(platform.emoji->askedElsewhere(), platform.emoji->asked());
    }

    // Exceptions that escape event handlers and QML errors become error lines; the run goes on,
    // and after the run nothing reaches the old journal.
    TEST_F(AppInstanceTest, JournalsUncaughtAndQmlErrors)
    {
        instance->start();
        QObject receiver;
        receiver.setObjectName(u"probe"_s);
        EXPECT_TRUE(reportUncaughtError(std::make_exception_ptr(Error(u"сбой"_s)), &receiver));
        EXPECT_TRUE(
            reportUncaughtError(std::make_exception_ptr(std::runtime_error("plain")), nullptr));

        QQmlEngine engine;
        instance->attachTo(engine);
        EXPECT_EQ(ProviderContainer::attachedTo(&engine), &instance->container());
        // The script error is made on purpose, for the journal to show it.
        const test::ExpectedQmlWarning expected(u"ReferenceError: missingName is not defined"_s);
        QQmlComponent component(&engine);
        component.setData("import QtQml\nQtObject { property int size: missingName.length }",
            QUrl(u"file:///probe.qml"_s));
        std::unique_ptr<QObject> made(component.create());
        ASSERT_NE(made, nullptr);

        const QList<JournalLine> lines = instance->container().read(journalProvider)->lines();
        QStringList errors;
        for (const JournalLine& line : lines)
            if (line.kind() == JournalKind::error)
                errors.append(line.text());
        ASSERT_EQ(errors.size(), 3) << errors.join(u'|').toStdString();
        EXPECT_EQ(errors[0], u"сбой\nв обработчике событий QObject «probe»"_s);
        EXPECT_EQ(errors[1], u"plain\nв обработчике событий"_s);
        EXPECT_TRUE(errors[2].contains(u"missingName"_s)) << errors[2].toStdString();
        EXPECT_TRUE(errors[2].contains(u"\nfile:///probe.qml:2:"_s)) << errors[2].toStdString();
        EXPECT_TRUE(expected.seen());

        made.reset();
        instance.reset();
        EXPECT_FALSE(reportUncaughtError(std::make_exception_ptr(Error(u"поздно"_s)), nullptr));
    }

    struct LifecycleCase {
        const char* name;
        std::optional<Qt::ApplicationState> initial; // as the run found it
        QList<Qt::ApplicationState> reported;
        QStringList lines; // after the start line
    };

    void PrintTo(const LifecycleCase& c, std::ostream* out) { *out << c.name; }

    class AppLifecycleTest : public AppInstanceTest,
                             public ::testing::WithParamInterface<LifecycleCase> { };

    // Coming to the screen and being suspended from hidden are journalled; hiding alone is not.
    TEST_P(AppLifecycleTest, JournalsResumeAndPause)
    {
        instance->start();
        if (GetParam().initial)
            instance->applicationStateChanged(*GetParam().initial);
        const qsizetype before = journalTexts().size();
        for (Qt::ApplicationState state : GetParam().reported)
            instance->applicationStateChanged(state);
        EXPECT_EQ(journalTexts().mid(before), GetParam().lines);
    }

    INSTANTIATE_TEST_SUITE_P(States, AppLifecycleTest,
        ::testing::Values(LifecycleCase { "hidden_writes_nothing", Qt::ApplicationActive,
                              { Qt::ApplicationInactive, Qt::ApplicationHidden }, {} },
            LifecycleCase { "paused_after_hidden", Qt::ApplicationActive,
                { Qt::ApplicationInactive, Qt::ApplicationHidden, Qt::ApplicationSuspended },
                { u"Приложение свёрнуто"_s } },
            LifecycleCase { "paused_from_inactive_writes_nothing", Qt::ApplicationActive,
                { Qt::ApplicationInactive, Qt::ApplicationSuspended }, {} },
            LifecycleCase { "paused_first", std::nullopt, { Qt::ApplicationSuspended },
                { u"Приложение свёрнуто"_s } },
            LifecycleCase { "resumed", Qt::ApplicationActive,
                { Qt::ApplicationInactive, Qt::ApplicationActive, Qt::ApplicationActive },
                { u"Приложение на экране"_s } }),
        [](const auto& info) { return std::string(info.param.name); });

    struct ResumeCase {
        const char* name;
        bool mirrorConfigured;
        int connectionsAfter; // feed connections the mirror saw once resumed
    };

    void PrintTo(const ResumeCase& c, std::ostream* out) { *out << c.name; }

    class AppResumeTest : public AppInstanceTest,
                          public ::testing::WithParamInterface<ResumeCase> { };

    // Coming back to the screen drops the mirror's feed and connects it again at once; without
    // a mirror it only writes its line.
    TEST_P(AppResumeTest, ReconnectsTheMirrorFeed)
    {
        test::WebSocketPeer mirror;
        ASSERT_TRUE(mirror.isListening());
        mirror.setPlainHandler([](const QByteArray&) {
            return std::optional(test::WebSocketPeer::PlainAnswer { 200, R"({"nodes":[]})" });
        });
        instance->start();
        if (GetParam().mirrorConfigured) {
            setSetting(MirrorConfig::addressKey(), u"http://127.0.0.1:%1"_s.arg(mirror.port()));
            setSetting(MirrorConfig::enabledKey(), u"true"_s);
        }
        QQmlEngine engine;
        instance->attachTo(engine);
        if (GetParam().mirrorConfigured)
            ASSERT_TRUE(test::waitUntil([&] { return mirror.openConnections() == 1; }));
        instance->applicationStateChanged(Qt::ApplicationInactive);
        const qsizetype before = journalTexts().size();

        instance->applicationStateChanged(Qt::ApplicationActive);
        if (GetParam().mirrorConfigured) {
            EXPECT_TRUE(test::waitUntil([&] {
                return mirror.connections() == GetParam().connectionsAfter
                    && mirror.openConnections() == 1;
            })) << mirror.connections();
            EXPECT_EQ(journalTexts().value(before), u"Приложение на экране"_s);
        } else {
            EXPECT_EQ(journalTexts().mid(before), QStringList { u"Приложение на экране"_s });
            EXPECT_EQ(mirror.connections(), 0);
        }
    }

    INSTANTIATE_TEST_SUITE_P(Mirror, AppResumeTest,
        ::testing::Values(
            ResumeCase { "configured", true, 2 }, ResumeCase { "not_configured", false, 0 }),
        [](const auto& info) { return std::string(info.param.name); });

    struct ThemeCase {
        const char* name;
        std::optional<QString> theme; // "app.theme"; none: not stored
        std::optional<QString> accent; // "app.accent"; none: not stored
        bool darkDesktop;
        bool dark;
        bool black;
        QRgb seed;
    };

    void PrintTo(const ThemeCase& c, std::ostream* out) { *out << c.name; }

    class AppThemeTest : public AppInstanceTest, public ::testing::WithParamInterface<ThemeCase> {
    protected:
        void TearDown() override
        {
            QGuiApplication::setPalette(QPalette());
            instance.reset();
            Theme::instance()->setSeed(Theme::defaultSeed());
            Theme::instance()->setDark(false);
            Theme::instance()->setBlack(false);
        }
    };

    constexpr QRgb teal = 0xFF2E9E8F;

    // The application palette of a desktop in dark or light appearance.
    QPalette desktop(bool dark)
    {
        QPalette palette;
        palette.setColor(
            QPalette::Window, dark ? QColor(0x20, 0x20, 0x20) : QColor(0xef, 0xef, 0xef));
        palette.setColor(
            QPalette::WindowText, dark ? QColor(0xee, 0xee, 0xee) : QColor(0x10, 0x10, 0x10));
        return palette;
    }

    // The theme follows the stored choice and accent; anything it cannot read gives the system
    // mode (following the desktop) and the teal accent.
    TEST_P(AppThemeTest, FollowsTheStoredChoiceAndAccent)
    {
        const ThemeCase& c = GetParam();
        QGuiApplication::setPalette(desktop(c.darkDesktop));
        // The theme of an earlier run must not pass for this one's.
        Theme::instance()->setSeed(QColor(0xFF123456));
        Theme::instance()->setDark(!c.dark);
        Theme::instance()->setBlack(!c.black);
        instance->start();
        if (c.theme)
            setSetting(AppSettingKeys::appTheme(), *c.theme);
        if (c.accent)
            setSetting(AppSettingKeys::appAccent(), *c.accent);

        QQmlEngine engine;
        instance->attachTo(engine);
        const Theme& theme = *Theme::instance();
        EXPECT_TRUE(test::waitUntil([&] {
            return theme.isDark() == c.dark && theme.isBlack() == c.black
                && theme.seed().rgba() == c.seed;
        })) << theme.isDark()
            << theme.isBlack() << std::hex << theme.seed().rgba();

        // The desktop changes its appearance: only the system mode follows.
        QGuiApplication::setPalette(desktop(!c.darkDesktop));
        const bool followsDesktop
            = !c.theme || !QStringList { u"light"_s, u"dark"_s, u"black"_s }.contains(*c.theme);
        EXPECT_TRUE(
            test::waitUntil([&] { return theme.isDark() == (followsDesktop ? !c.dark : c.dark); }));
        EXPECT_EQ(theme.isBlack(), c.black);
    }

    INSTANTIATE_TEST_SUITE_P(Settings, AppThemeTest,
        ::testing::Values(
            ThemeCase { "nothing_stored", std::nullopt, std::nullopt, false, false, false, teal },
            ThemeCase { "nothing_stored_dark_desktop", std::nullopt, std::nullopt, true, true,
                false, teal },
            ThemeCase { "black", u"black"_s, std::nullopt, false, true, true, teal },
            ThemeCase { "dark_blue", u"dark"_s, u"blue"_s, false, true, false, 0xFF3B82F6 },
            ThemeCase {
                "light_on_dark_desktop", u"light"_s, u"orange"_s, true, false, false, 0xFFE67E22 },
            ThemeCase { "garbage", u"\x01<script>тема"_s, u"'; DROP TABLE settings; --"_s, false,
                false, false, teal },
            ThemeCase { "huge_numbers", u"99999999999999999999999"_s, u"4294967296"_s, false, false,
                false, teal },
            ThemeCase { "empty", QString(), QString(), false, false, false, teal },
            ThemeCase { "wrong_case", u"Black"_s, u"Blue"_s, false, false, false, teal }),
        [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvane
