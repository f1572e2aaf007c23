// Qt Quick Test runner for one node's page: the page runs against a container over a temporary
// folder whose session talks to the fake radio on 127.0.0.1, with map tiles from a loopback tile
// server. The rig singleton gives the QML cases what only C++ can do: connecting and
// disconnecting, storing node rows, scripting the radio's answers, and reading what the radio
// received, what was stored, the toasts and the links handed to the desktop.

#include "app/core_providers.h"
#include "app/mirror_providers.h"
#include "app/node_providers.h"
#include "app/provider_container.h"
#include "app/radio_handler.h"
#include "app/settings_access.h"
#include "core/radio/radio_session.h"
#include "core/tiles/tile_fetcher.h"
#include "data/database/app_database.h"
#include "data/database/batch.h"
#include "data/database/connection.h"
#include "ui/kit/clipboard.h"
#include "ui/kit/toasts.h"
#include "ui/map/map_tile_layer.h"
#include "ui/theme/theme.h"

#include "../../ui/map/test_tiles.h"
#include "support/fake_link_opener.h"
#include "support/fake_platform_services.h"
#include "support/fake_radio.h"
#include "support/http_test_server.h"
#include "support/local_release_lookup.h"
#include "support/qml_warnings.h"

#include "meshtastic/admin.pb.h"

#include <QFuture>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

using namespace Qt::StringLiterals;

namespace korvane {

class NodeDetailRig : public QObject {
    Q_OBJECT

public:
    NodeDetailRig()
        : radio(test::FakeNode::standard(0x1234abcd, u"Василий"_s, u"ВАСЯ"_s))
    {
    }

    Q_INVOKABLE double ownNum() const { return 0x1234abcd; }

    Q_INVOKABLE void connectRadio() { container->read(radioProvider)->connect(radio.target()); }
    Q_INVOKABLE void disconnectRadio() { container->read(radioProvider)->disconnect(); }
    Q_INVOKABLE bool radioReady()
    {
        const std::shared_ptr<RadioSession> link = container->read(radioProvider);
        return link->state() == RadioState::ready && !RadioHandler::of(*link)->isBusy()
            && container->read(activeNodeDbProvider) == radio.node().num();
    }
    Q_INVOKABLE bool radioDown()
    {
        return container->read(radioProvider)->state() != RadioState::ready;
    }

    // How the radio answers packets from now on: "ack", "routingError" (no route), "queueOnly".
    Q_INVOKABLE void setPacketAnswer(const QString& answer)
    {
        if (answer == u"routingError"_s)
            radio.setPacketAnswer(test::FakeRadio::PacketAnswer::routingError, 3);
        else if (answer == u"queueOnly"_s)
            radio.setPacketAnswer(test::FakeRadio::PacketAnswer::queueStatusOnly);
        else
            radio.setPacketAnswer(test::FakeRadio::PacketAnswer::acknowledge);
    }

    // The packets the radio received since the last call, as "port|to|wantResponse|wantAck";
    // admin messages as "admin|<which field is set>".
    Q_INVOKABLE QStringList takePackets()
    {
        const QList<meshtastic::MeshPacket> all = radio.packets();
        QStringList out;
        for (qsizetype i = m_seenPackets; i < all.size(); ++i) {
            const meshtastic::MeshPacket& packet = all.at(i);
            const auto& data = packet.decoded();
            if (data.portnum() == meshtastic::ADMIN_APP) {
                meshtastic::AdminMessage admin;
                admin.ParseFromString(data.payload());
                const auto* field
                    = admin.GetDescriptor()->FindFieldByNumber(admin.payload_variant_case());
                out << u"admin|"_s + (field ? QString::fromStdString(field->name()) : QString());
                continue;
            }
            out << u"%1|%2|%3|%4"_s
                       .arg(QString::fromStdString(meshtastic::PortNum_Name(data.portnum())))
                       .arg(packet.to())
                       .arg(data.want_response() ? u"true"_s : u"false"_s)
                       .arg(packet.want_ack() ? u"true"_s : u"false"_s);
        }
        m_seenPackets = all.size();
        return out;
    }

    // Stores one node row. Fields: "num", "name" (long name; "short" for the short name, else its
    // first two letters), "radio" (on the radio unless false), "mirror", "favorite", "ignored",
    // "key", "lat", "lon", "alt", "hops", "battery", "voltage", "snr", "firmware", "mqtt".
    Q_INVOKABLE void storeNode(const QVariantMap& fields)
    {
        const QString name = fields.value(u"name"_s).toString();
        NodesCompanion row { .num = fields.value(u"num"_s).toLongLong(),
            .longName = name,
            .shortName = fields.value(u"short"_s, name.left(2)).toString(),
            .onRadio = fields.value(u"radio"_s, true).toBool() };
        row.onMirror = fields.value(u"mirror"_s).toBool();
        row.isFavorite = fields.value(u"favorite"_s).toBool();
        row.isIgnored = fields.value(u"ignored"_s).toBool();
        row.viaMqtt = fields.value(u"mqtt"_s).toBool();
        row.lastHeard = std::optional<QDateTime>(QDateTime::currentDateTimeUtc().addSecs(-300));
        if (fields.value(u"key"_s).toBool())
            row.publicKey = std::optional<QByteArray>(QByteArray(32, 'k'));
        const auto real = [&](const QString& key) {
            return fields.contains(key) ? std::optional<double>(fields.value(key).toDouble())
                                        : std::nullopt;
        };
        const auto whole = [&](const QString& key) {
            return fields.contains(key) ? std::optional<qint64>(fields.value(key).toLongLong())
                                        : std::nullopt;
        };
        row.latitude = real(u"lat"_s);
        row.longitude = real(u"lon"_s);
        row.altitude = whole(u"alt"_s);
        row.hopsAway = whole(u"hops"_s);
        row.batteryLevel = whole(u"battery"_s);
        row.voltage = real(u"voltage"_s);
        row.snr = real(u"snr"_s);
        if (fields.contains(u"firmware"_s))
            row.firmwareVersion = std::optional<QString>(fields.value(u"firmware"_s).toString());
        Batch batch;
        batch.upsert(NodesTable(), NodesCompanion::insert(row), { &NodesTable::num });
        wait(database()->database().batch(std::move(batch)));
    }

    // The stored row's flags: { found, favorite, ignored }.
    Q_INVOKABLE QVariantMap nodeRow(double num)
    {
        QFuture<std::optional<Node>> reading = database()->node(quint32(num));
        reading.waitForFinished();
        const std::optional<Node> node = reading.result();
        return { { u"found"_s, node.has_value() }, { u"favorite"_s, node && node->isFavorite() },
            { u"ignored"_s, node && node->isIgnored() } };
    }

    Q_INVOKABLE int tracerouteRows()
    {
        QFuture<qint64> counting = database()->database().run([](Connection& connection) {
            return connection.selectValue(u"SELECT COUNT(*) FROM traceroutes"_s)
                .value_or(SqlValue(0))
                .integer();
        });
        counting.waitForFinished();
        return int(counting.result());
    }

    Q_INVOKABLE QString setting(const QString& key)
    {
        QFuture<std::optional<QString>> reading = database()->getSetting(key);
        reading.waitForFinished();
        return reading.result().value_or(QString());
    }

    Q_INVOKABLE QString newestToast()
    {
        Toasts& toasts = *Toasts::instance();
        return toasts.rowCount() == 0 ? QString()
                                      : toasts.data(toasts.index(0), Toasts::TextRole).toString();
    }
    Q_INVOKABLE int toastCount() { return Toasts::instance()->rowCount(); }
    Q_INVOKABLE void clearToasts()
    {
        Toasts& toasts = *Toasts::instance();
        while (toasts.rowCount() > 0)
            toasts.dismiss(toasts.data(toasts.index(0), Toasts::IdRole).toInt());
    }

    Q_INVOKABLE QString clipboard() { return Clipboard::text(); }
    Q_INVOKABLE QStringList openedLinks()
    {
        QStringList links;
        for (const QUrl& url : platform.linkOpener->opened)
            links << url.toString();
        return links;
    }

    Q_INVOKABLE double mapFocus()
    {
        const std::optional<quint32> focus = container->read(mapFocusProvider);
        return focus ? double(*focus) : -1;
    }

    test::FakeRadio radio;
    test::FakePlatform platform;
    test::HttpTestServer tiles;
    QTemporaryDir dir;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<TileFetcher> fetcher;

private:
    std::shared_ptr<AppDatabase> database() { return container->read(databaseProvider); }
    template <class T> static void wait(QFuture<T> future) { future.waitForFinished(); }

    qsizetype m_seenPackets = 0;
};

class NodeDetailTestSetup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        Theme::instance();
        m_rig = new NodeDetailRig();
        m_rig->tiles.setHandler(test::TestTiles::handler(u"/osm"_s));
        m_rig->fetcher = std::make_unique<TileFetcher>(m_rig->dir.path() + u"/tiles"_s,
            TileServers { m_rig->tiles.baseUrl(), {}, {}, {}, {}, u"Korvane-Test/1.0"_s },
            Clock::system());
        MapTileLayer::setDefaultFetcher(m_rig->fetcher.get());
        m_rig->container = std::make_unique<ProviderContainer>();
        m_rig->container->overrideValue(appPathsProvider, AppPaths::under(m_rig->dir.path()));
        m_rig->container->overrideValue(platformServicesProvider, m_rig->platform.services.get());
        test::keepReleaseLookupLocal(*m_rig->container);
        m_rig->container->overrideWith(
            mirrorActiveProvider, [](ProviderRef<bool>&) { return true; });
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
    NodeDetailRig* m_rig = nullptr;
};

} // namespace korvane

KORVANE_QUICK_TEST_MAIN(node_detail, korvane::NodeDetailTestSetup)

#include "node_detail_quick_test.moc"
