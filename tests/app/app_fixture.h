#pragma once

// A provider container over a temporary data folder and a virtual clock, whose received
// messages go to a stand-in writer that records where each one would have been written.

#include "app/core_providers.h"
#include "app/provider_container.h"
#include "app/radio_handler.h"
#include "core/async/virtual_clock.h"
#include "core/radio/journal.h"
#include "core/radio/radio_session.h"
#include "data/database/app_database.h"
#include "data/database/connection.h"

#include "data/nodedb/node_db_files.h"
#include "support/fake_platform_services.h"
#include "support/fake_radio.h"
#include "support/local_release_lookup.h"

#include "support/task_runner.h"
#include "support/test_support.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace korvane::test {

class AppFixture : public ::testing::Test {
protected:
    // One message as the stand-in writer saw it.
    struct Written {
        QString dbPath;
        meshtastic::FromRadio message;
    };

    AppFixture()
        : root(dir.path())
    {
        makeContainer();
    }

    // A fresh container on the data folder `root` and the same clock (a restart); the old one is
    // disposed first.
    void makeContainer()
    {
        container.reset();
        container = std::make_unique<ProviderContainer>();
        container->overrideValue(appPathsProvider, AppPaths::under(root));
        container->overrideValue(timeSourceProvider, static_cast<Clock*>(&clock));
        test::keepReleaseLookupLocal(*container, clock);
        if (realWriter)
            container->overrideValue(platformServicesProvider, platform.services.get());
        else
            container->overrideValue(packetHandlerProvider, PacketHandler(recordingWriter()));
    }

    // Rows of `table` in `db`.
    static qint64 rowCount(AppDatabase& db, const QString& table)
    {
        return resultOf(db.database().run([table](Connection& connection) {
            return connection.selectValue(QStringLiteral("SELECT count(*) FROM ") + table)
                ->integer();
        }));
    }

    PacketHandler recordingWriter()
    {
        return [this](std::shared_ptr<AppDatabase> db, meshtastic::FromRadio message) {
            return record(this, std::move(db), std::move(message));
        };
    }

    static QCoro::Task<void> record(
        AppFixture* self, std::shared_ptr<AppDatabase> db, meshtastic::FromRadio message)
    {
        self->written.push_back({ db->path(), std::move(message) });
        co_return;
    }

    QString nodePath(quint32 nodeNum) const
    {
        return AppDatabase::pathOf(root, AppDatabase::nodeDbName(nodeNum));
    }

    std::shared_ptr<AppDatabase> appDb() { return container->read(appDatabaseProvider); }
    std::shared_ptr<AppDatabase> database() { return container->read(databaseProvider); }
    quint32 active() { return container->read(activeNodeDbProvider); }

    // The screen texts of the journal's lines.
    QStringList journalTexts()
    {
        QStringList texts;
        for (const JournalLine& line : container->read(journalProvider)->lines())
            texts << line.text();
        return texts;
    }

    // Connects the application's session to `radio` and waits until it is ready, the radio's
    // node database is the one in use and everything the radio said has been handled.
    void connectToRadio(FakeRadio& radio)
    {
        const std::shared_ptr<RadioSession> link = container->read(radioProvider);
        startTask(link->connect(radio.target(clock)));
        ASSERT_TRUE(waitUntil([&] {
            return link->state() == RadioState::ready && !RadioHandler::of(*link)->isBusy()
                && active() == radio.node().num();
        }));
    }

    // Moves the virtual clock on, letting queued work run on the way.
    void advance(std::chrono::milliseconds by) { clock.advance(by); }

    // The application's own writer (the packet router) with the fakes' secure store, instead of
    // the recording stand-in; set before makeContainer().
    bool realWriter = false;
    FakePlatform platform;
    // A quote and spaces in the data folder's name reach every path the providers build.
    QTemporaryDir dir { QDir::tempPath() + QStringLiteral("/korvane app 'data' \"x\"-XXXXXX") };
    QString root;
    VirtualClock clock;
    std::vector<Written> written;
    std::unique_ptr<ProviderContainer> container;
};

} // namespace korvane::test
