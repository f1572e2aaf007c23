// Qt Quick Test runner for the nodes tab: the page and its sheets run against a container over a
// temporary folder on a virtual clock, whose session can talk to the fake radio on 127.0.0.1 (30
// neighbours). The rig singleton gives the QML cases what only C++ can do: connecting, moving the
// clock, storing node rows, the mirror's flag, the shared filter and the stored settings.
//
// On the system clock the session's heartbeats ran in real time: on a loaded machine (a sanitizer
// build turns this event loop once in seconds) the radio, which answers on the same event loop,
// missed the 5 s window, the session dropped the link, and the reconnect brought the radio's 31
// nodes back in the middle of a case.

#include "app/core_providers.h"
#include "app/mirror_providers.h"
#include "app/node_providers.h"
#include "app/provider_container.h"
#include "app/radio_handler.h"
#include "app/settings_access.h"
#include "core/async/virtual_clock.h"
#include "core/radio/radio_session.h"
#include "data/database/app_database.h"
#include "data/database/batch.h"
#include "data/database/connection.h"
#include "ui/theme/theme.h"

#include "support/fake_platform_services.h"
#include "support/fake_radio.h"
#include "support/local_release_lookup.h"
#include "support/qml_warnings.h"

#include <QFuture>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

using namespace Qt::StringLiterals;

namespace korvane {

class NodesRig : public QObject {
    Q_OBJECT

public:
    NodesRig()
        : radio(test::FakeNode::standard(0x1234abcd, u"Василий"_s, u"ВАСЯ"_s))
    {
        radio.node().addNeighbours(30);
    }

    Q_INVOKABLE void connectRadio()
    {
        container->read(radioProvider)->connect(radio.target(clock));
    }
    Q_INVOKABLE bool radioReady()
    {
        const std::shared_ptr<RadioSession> link = container->read(radioProvider);
        return link->state() == RadioState::ready && !RadioHandler::of(*link)->isBusy()
            && container->read(activeNodeDbProvider) == radio.node().num();
    }

    // Stores one node row. Fields: "num", "name", "agoSeconds" (heard that long ago; never heard
    // without it), "role", "hwModel", "firmware", "radio" (on the radio unless false), "mirror",
    // "ignored", "favorite", "key" (a public key), "newKey" (a differing announced key), "rssi",
    // "snr", "hops", "unmessagable", "preset".
    Q_INVOKABLE void storeNode(const QVariantMap& fields)
    {
        Batch batch;
        batch.upsert(NodesTable(), NodesCompanion::insert(companion(fields)), { &NodesTable::num });
        wait(database()->database().batch(std::move(batch)));
    }

    // Stores `count` nodes numbered from `first`, "Нода 1"... heard one second apart, the first
    // most recently.
    Q_INVOKABLE void storeNodes(int count, double first)
    {
        Batch batch;
        for (int i = 0; i < count; ++i) {
            batch.upsert(NodesTable(),
                NodesCompanion::insert(companion({ { u"num"_s, first + i },
                    { u"name"_s, u"Нода %1"_s.arg(i + 1) }, { u"agoSeconds"_s, 60 + i } })),
                { &NodesTable::num });
        }
        wait(database()->database().batch(std::move(batch)));
    }

    // Deletes every node row.
    Q_INVOKABLE void clearNodes()
    {
        wait(database()->database().run([](Connection& connection) {
            connection.execute(u"DELETE FROM nodes"_s);
            return true;
        }));
    }

    // Moves the container's clock on by `ms` milliseconds with the link's traffic of each second
    // through (test::advanceKeepingTheLink).
    Q_INVOKABLE void advance(int ms)
    {
        test::advanceKeepingTheLink(
            clock, radio, *container->read(radioProvider), std::chrono::milliseconds(ms));
    }

    Q_INVOKABLE void setMirrorActive(bool active) { container->set(mirrorActiveProvider, active); }

    // The shared filter's search text, and changing it as another screen would.
    Q_INVOKABLE QString query() { return container->read(nodeFilterProvider).query(); }
    Q_INVOKABLE void setQuery(const QString& text)
    {
        container->set(
            nodeFilterProvider, container->read(nodeFilterProvider).copyWith({ .query = text }));
    }
    // The filter's stored form (without the search text).
    Q_INVOKABLE QString filterText() { return container->read(nodeFilterProvider).encode(); }
    Q_INVOKABLE void resetFilter() { container->set(nodeFilterProvider, NodeFilter()); }

    Q_INVOKABLE QString setting(const QString& key)
    {
        QFuture<std::optional<QString>> reading = database()->getSetting(key);
        reading.waitForFinished();
        return reading.result().value_or(QString());
    }
    Q_INVOKABLE void setSetting(const QString& key, const QString& value)
    {
        wait(saveSetting(*container, key, value));
    }

    // Two months after the times the fake radio's neighbours were last heard: they stay older than
    // a day, as the cases expect of them.
    VirtualClock clock { QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC) };
    test::FakeRadio radio;
    test::FakePlatform platform;
    QTemporaryDir dir;
    std::unique_ptr<ProviderContainer> container;

private:
    std::shared_ptr<AppDatabase> database() { return container->read(databaseProvider); }
    template <class T> static void wait(QFuture<T> future) { future.waitForFinished(); }

    NodesCompanion companion(const QVariantMap& fields)
    {
        const QDateTime now = clock.now();
        NodesCompanion row { .num = fields.value(u"num"_s).toLongLong(),
            .longName = fields.value(u"name"_s).toString(),
            .shortName = fields.value(u"name"_s).toString().left(2),
            .onRadio = fields.value(u"radio"_s, true).toBool() };
        auto number = [&](const QString& name) {
            return fields.contains(name) ? std::optional<qint64>(fields.value(name).toLongLong())
                                         : std::nullopt;
        };
        if (fields.contains(u"agoSeconds"_s))
            row.lastHeard = std::optional<QDateTime>(
                now.addSecs(-fields.value(u"agoSeconds"_s).toLongLong()));
        row.role = fields.value(u"role"_s).toLongLong();
        row.hwModel = fields.value(u"hwModel"_s).toLongLong();
        if (fields.contains(u"firmware"_s))
            row.firmwareVersion = std::optional<QString>(fields.value(u"firmware"_s).toString());
        row.onMirror = fields.value(u"mirror"_s).toBool();
        row.isIgnored = fields.value(u"ignored"_s).toBool();
        row.isFavorite = fields.value(u"favorite"_s).toBool();
        row.isUnmessagable = fields.value(u"unmessagable"_s).toBool();
        if (fields.value(u"key"_s).toBool())
            row.publicKey = std::optional<QByteArray>(QByteArray(32, 'k'));
        if (fields.value(u"newKey"_s).toBool())
            row.newPublicKey = std::optional<QByteArray>(QByteArray(32, 'n'));
        row.rssi = number(u"rssi"_s);
        row.hopsAway = number(u"hops"_s);
        if (fields.contains(u"snr"_s))
            row.snr = std::optional<double>(fields.value(u"snr"_s).toDouble());
        if (fields.contains(u"preset"_s))
            row.modemPreset = std::optional<QString>(fields.value(u"preset"_s).toString());
        return row;
    }
};

class NodesTestSetup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        Theme::instance();
        m_rig = new NodesRig();
        m_rig->container = std::make_unique<ProviderContainer>();
        m_rig->container->overrideValue(appPathsProvider, AppPaths::under(m_rig->dir.path()));
        m_rig->container->overrideValue(timeSourceProvider, static_cast<Clock*>(&m_rig->clock));
        m_rig->container->overrideValue(platformServicesProvider, m_rig->platform.services.get());
        test::keepReleaseLookupLocal(*m_rig->container, m_rig->clock);
        // The mirror's flag is the rig's to set, whatever the mirror's settings say.
        m_rig->container->overrideWith(
            mirrorActiveProvider, [](ProviderRef<bool>&) { return false; });
        prepareNodeDb(*m_rig->container);
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(u"qrc:/qt/qml"_s);
        m_rig->container->attachTo(*engine);
        qmlRegisterSingletonInstance("KorvaneTest", 1, 0, "Rig", m_rig);
    }
    void cleanupTestCase()
    {
        m_rig->container->dispose();
        delete m_rig;
    }

private:
    NodesRig* m_rig = nullptr;
};

} // namespace korvane

KORVANE_QUICK_TEST_MAIN(nodes, korvane::NodesTestSetup)

#include "nodes_quick_test.moc"
