// Qt Quick Test runner for the telemetry views: the node's telemetry card in a small harness and
// the telemetry page at its route, against a container over a temporary folder whose session can
// talk to the fake radio on 127.0.0.1. The rig gives the QML cases what only C++ can do:
// connecting, storing node rows and telemetry rows, and reading what the radio received.

#include "app/core_providers.h"
#include "app/mirror_providers.h"
#include "app/provider_container.h"
#include "app/radio_handler.h"
#include "core/radio/radio_session.h"
#include "core/tiles/tile_fetcher.h"
#include "data/database/app_database.h"
#include "data/database/connection.h"
#include "data/database/nodes_table.h"
#include "data/database/telemetry_log_table.h"
#include "data/mesh/telemetry_kind.h"
#include "features/nodes/telemetry_page.h"
#include "ui/kit/toasts.h"
#include "ui/map/map_tile_layer.h"
#include "ui/theme/theme.h"

#include "support/fake_platform_services.h"
#include "support/fake_radio.h"
#include "support/local_release_lookup.h"
#include "support/qml_warnings.h"

#include "meshtastic/telemetry.pb.h"

#include <QFuture>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <cmath>

using namespace Qt::StringLiterals;

namespace korvane {

class TelemetryRig : public QObject {
    Q_OBJECT

public:
    TelemetryRig()
        : radio(test::FakeNode::standard(0x1234abcd, u"Свой"_s, u"СВ"_s))
    {
        radio.node().addNeighbours(1, 0x10000001);
    }

    Q_INVOKABLE void connectRadio() { container->read(radioProvider)->connect(radio.target()); }
    Q_INVOKABLE bool radioReady()
    {
        const std::shared_ptr<RadioSession> link = container->read(radioProvider);
        return link->state() == RadioState::ready && !RadioHandler::of(*link)->isBusy()
            && container->read(activeNodeDbProvider) == radio.node().num();
    }
    Q_INVOKABLE void disconnectRadio() { container->read(radioProvider)->disconnect(); }

    // A node row; on the radio unless `onRadio` is false (then known from the mirror only).
    Q_INVOKABLE void storeNode(double num, const QString& name, bool onRadio)
    {
        NodesCompanion row { .num = qint64(num),
            .longName = name,
            .shortName = name.left(2),
            .onRadio = onRadio,
            .onMirror = !onRadio };
        wait(database()->database().upsert(
            NodesTable(), NodesCompanion::insert(row), { &NodesTable::num }));
    }

    // One telemetry row of kind `kind` taken `agoSeconds` before now, with the readings given by
    // metric key ("battery", "voltage", "chUtil", "airUtil", "temperature", "humidity"). Gives
    // the row's time text as the page writes it (a moment computed again later could fall into
    // the next minute).
    Q_INVOKABLE QString storeSample(
        double num, const QString& kind, double agoSeconds, const QVariantMap& readings)
    {
        meshtastic::Telemetry telemetry;
        const auto has
            = [&](const char* key) { return readings.contains(QString::fromLatin1(key)); };
        const auto get
            = [&](const char* key) { return readings.value(QString::fromLatin1(key)).toDouble(); };
        const std::optional<TelemetryKind> parsed = telemetryKindFromName(kind);
        if (parsed == TelemetryKind::device) {
            meshtastic::DeviceMetrics* device = telemetry.mutable_device_metrics();
            if (has("battery"))
                device->set_battery_level(uint32_t(get("battery")));
            if (has("voltage"))
                device->set_voltage(float(get("voltage")));
            if (has("chUtil"))
                device->set_channel_utilization(float(get("chUtil")));
            if (has("airUtil"))
                device->set_air_util_tx(float(get("airUtil")));
        } else if (parsed == TelemetryKind::environment) {
            meshtastic::EnvironmentMetrics* environment = telemetry.mutable_environment_metrics();
            if (has("temperature"))
                environment->set_temperature(float(get("temperature")));
            if (has("humidity"))
                environment->set_relative_humidity(float(get("humidity")));
        }
        const std::string bytes = telemetry.SerializeAsString();
        const QDateTime time = QDateTime::currentDateTimeUtc().addMSecs(qint64(-agoSeconds * 1000));
        wait(database()->database().insert(TelemetryLogTable(),
            TelemetryLogCompanion::insert(qint64(num), time,
                parsed ? telemetryKindVariantName(*parsed) : kind,
                QByteArray(bytes.data(), qsizetype(bytes.size())))));
        return dateTimeText(time.toLocalTime());
    }

    // What the radio received for node `num` on the telemetry port: the variant asked for of each
    // request ("environmentMetrics", "localStats"...), "!" added when it did not want an answer.
    Q_INVOKABLE QStringList requestsTo(double num)
    {
        QStringList kinds;
        for (const meshtastic::MeshPacket& packet : radio.packets()) {
            if (packet.to() != quint32(num)
                || packet.decoded().portnum() != meshtastic::TELEMETRY_APP)
                continue;
            meshtastic::Telemetry telemetry;
            telemetry.ParseFromString(packet.decoded().payload());
            QString name = telemetry.has_device_metrics() ? u"deviceMetrics"_s
                : telemetry.has_environment_metrics()     ? u"environmentMetrics"_s
                : telemetry.has_air_quality_metrics()     ? u"airQualityMetrics"_s
                : telemetry.has_power_metrics()           ? u"powerMetrics"_s
                : telemetry.has_local_stats()             ? u"localStats"_s
                                                          : u"?"_s;
            if (!packet.decoded().want_response())
                name += u'!';
            kinds << name;
        }
        return kinds;
    }

    // The texts of the toasts on screen, oldest first; clearToasts() removes them.
    Q_INVOKABLE QStringList toastTexts()
    {
        QStringList texts;
        Toasts* toasts = Toasts::instance();
        for (int row = 0; row < toasts->count(); ++row)
            texts << toasts->data(toasts->index(row), Toasts::TextRole).toString();
        return texts;
    }
    Q_INVOKABLE void clearToasts()
    {
        Toasts* toasts = Toasts::instance();
        while (toasts->count() > 0)
            toasts->dismiss(toasts->data(toasts->index(0), Toasts::IdRole).toInt());
    }

    test::FakeRadio radio;
    test::FakePlatform platform;
    QTemporaryDir dir;
    // The node page under the telemetry page has a mini map: its tiles ask no server at all.
    std::unique_ptr<TileFetcher> fetcher;
    std::unique_ptr<ProviderContainer> container;

private:
    std::shared_ptr<AppDatabase> database() { return container->read(databaseProvider); }
    template <class T> static void wait(QFuture<T> future) { future.waitForFinished(); }
};

class TelemetryTestSetup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        Theme::instance();
        m_rig = new TelemetryRig();
        m_rig->fetcher = std::make_unique<TileFetcher>(m_rig->dir.path() + u"/tiles"_s,
            TileServers { {}, {}, {}, {}, {}, u"Korvane-Test/1.0"_s });
        MapTileLayer::setDefaultFetcher(m_rig->fetcher.get());
        m_rig->container = std::make_unique<ProviderContainer>();
        m_rig->container->overrideValue(appPathsProvider, AppPaths::under(m_rig->dir.path()));
        m_rig->container->overrideValue(platformServicesProvider, m_rig->platform.services.get());
        test::keepReleaseLookupLocal(*m_rig->container);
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
        MapTileLayer::setDefaultFetcher(nullptr);
        delete m_rig;
    }

private:
    TelemetryRig* m_rig = nullptr;
};

} // namespace korvane

KORVANE_QUICK_TEST_MAIN(telemetry, korvane::TelemetryTestSetup)

#include "telemetry_quick_test.moc"
