#include "app/app_instance.h"

#include "app/core_providers.h"
#include "app/provider_container.h"
#include "app/uncaught_error_hook.h"
#include "core/async/virtual_clock.h"
#include "core/common/error.h"
#include "core/radio/journal.h"
#include "data/database/app_database.h"

#include "data/nodedb/node_db_files.h"
#include "support/fake_platform_services.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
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

} // namespace
} // namespace korvane
