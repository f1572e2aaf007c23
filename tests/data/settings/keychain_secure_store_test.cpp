#include "data/settings/keychain_secure_store.h"

#include "data/settings/secure_store_error.h"

#include "support/private_bus.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    // Runs `task` and returns its value; the failure's text in `error` when it raised.
    template <typename T> std::optional<T> valueOf(QCoro::Task<T> task, QString& error)
    {
        std::optional<T> value;
        auto wrapper = [](QCoro::Task<T> inner, std::optional<T>& out) -> QCoro::Task<void> {
            out = co_await std::move(inner);
        };
        const test::TaskOutcome outcome = test::runTask(wrapper(std::move(task), value), 20s);
        error = outcome.finished ? test::errorText(outcome) : u"<not finished>"_s;
        if (error == u"<no error>"_s)
            error.clear();
        return value;
    }

    QString failureOf(QCoro::Task<void> task)
    {
        const test::TaskOutcome outcome = test::runTask(std::move(task), 20s);
        const QString text = test::errorText(outcome);
        return text == u"<no error>"_s ? QString() : text;
    }

    // Entries go under a service name of this process, so parallel tests never meet.
    QString serviceName()
    {
        return u"Korvane Mesh test %1"_s.arg(QCoreApplication::applicationPid());
    }

    class KeychainSecureStoreTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
                GTEST_SKIP() << "DBUS_SESSION_BUS_ADDRESS is not set: the keychain test service "
                                "runs only under scripts/test";
        }
    };

    // Write, read, replace and delete against gnome-keyring, for entry names of every shape
    // the application uses; values are bytes, NUL and non-ASCII included.
    TEST_F(KeychainSecureStoreTest, WritesReadsReplacesAndDeletesEntries)
    {
        KeychainSecureStore store(serviceName());
        const QList<QString> names { u"keyBackup.305419896"_s, u"nodeKey.0"_s,
            u"ключ с пробелом"_s };
        for (const QString& name : names) {
            SCOPED_TRACE(name.toStdString());
            const QByteArray first = QByteArray("\x00\x01secret\xff", 10) + name.toUtf8();
            const QByteArray second = "другой"_ba;
            QString error;

            EXPECT_EQ(failureOf(store.write(name, first)), QString());
            EXPECT_EQ(valueOf(store.read(name), error), std::optional<QByteArray>(first));
            EXPECT_EQ(error, QString());

            EXPECT_EQ(failureOf(store.write(name, second)), QString());
            EXPECT_EQ(valueOf(store.read(name), error), std::optional<QByteArray>(second));

            EXPECT_EQ(failureOf(store.remove(name)), QString());
            const auto afterDelete = valueOf(store.read(name), error);
            ASSERT_TRUE(afterDelete.has_value()) << error.toStdString();
            EXPECT_EQ(*afterDelete, std::nullopt);
            EXPECT_EQ(error, QString());
        }
        EXPECT_TRUE(store.isAvailable());
    }

    // A missing entry is an answer, not a failure; deleting it succeeds.
    TEST_F(KeychainSecureStoreTest, MissingEntryReadsAsNoneAndDeletes)
    {
        KeychainSecureStore store(serviceName());
        QString error;
        const auto value = valueOf(store.read(u"never.written"_s), error);
        ASSERT_TRUE(value.has_value()) << error.toStdString();
        EXPECT_EQ(*value, std::nullopt);
        EXPECT_EQ(failureOf(store.remove(u"never.written"_s)), QString());
    }

    // Entries of one service name are not seen under another.
    TEST_F(KeychainSecureStoreTest, ServiceNamesKeepEntriesApart)
    {
        KeychainSecureStore mine(serviceName());
        KeychainSecureStore other(serviceName() + u" other"_s);
        EXPECT_EQ(failureOf(mine.write(u"shared.name"_s, "mine"_ba)), QString());
        QString error;
        const auto seen = valueOf(other.read(u"shared.name"_s), error);
        ASSERT_TRUE(seen.has_value()) << error.toStdString();
        EXPECT_EQ(*seen, std::nullopt);
        EXPECT_EQ(failureOf(mine.remove(u"shared.name"_s)), QString());
    }

    struct NoKeychainCase {
        const char* name;
        bool emptyBus; // a session bus without a secret service; else no session bus at all
    };

    void PrintTo(const NoKeychainCase& c, std::ostream* out) { *out << c.name; }

    class KeychainWithoutServiceTest : public ::testing::TestWithParam<NoKeychainCase> { };

    // Without a keychain every operation fails with the keychain's error (never "no entry"),
    // the store turns unavailable, and the secret is written nowhere: not into the library's
    // settings file, not anywhere under the configuration or home folders. The D-Bus client
    // libraries keep their first session bus for the whole process, so this runs in a child.
    TEST_P(KeychainWithoutServiceTest, FailsWithAnErrorAndKeepsNothingInTheClear)
    {
        if (!test::isChildRun()) {
            test::PrivateBus emptyBus;
            ASSERT_TRUE(emptyBus.isRunning());
            QTemporaryDir home;
            const QString address = GetParam().emptyBus
                ? emptyBus.address()
                : u"unix:path=/nonexistent/korvane-test-session-bus"_s;
            const test::ChildRun child = test::runInChild({
                { u"DBUS_SESSION_BUS_ADDRESS"_s, address },
                { u"HOME"_s, home.path() },
                { u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s) },
                { u"XDG_DATA_HOME"_s, home.filePath(u"data"_s) },
                { u"DISPLAY"_s, QString() },
            });
            ASSERT_TRUE(child.finished);
            EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
            return;
        }

        const QByteArray secret = "do-not-store-in-the-clear"_ba;
        KeychainSecureStore store(serviceName());
        const QString expected = SecureStoreError::textFor(SecureStoreError::Reason::NoService);
        EXPECT_EQ(failureOf(store.write(u"nodeKey.1"_s, secret)), expected);
        QString error;
        const auto value = valueOf(store.read(u"nodeKey.1"_s), error);
        EXPECT_FALSE(value.has_value());
        EXPECT_EQ(error, expected);
        EXPECT_EQ(failureOf(store.remove(u"nodeKey.1"_s)), expected);
        EXPECT_FALSE(store.isAvailable());
        EXPECT_EQ(store.unavailableText(), expected);

        QDirIterator files(
            qEnvironmentVariable("HOME"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
            EXPECT_FALSE(file.readAll().contains(secret)) << file.fileName().toStdString();
        }
    }

    INSTANTIATE_TEST_SUITE_P(Cases, KeychainWithoutServiceTest,
        ::testing::Values(NoKeychainCase { "EmptyBus", true }, NoKeychainCase { "NoBus", false }),
        [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvane
