#include "core/tiles/map_style.h"
#include "core/tiles/tile_servers.h"
#include "core/tiles/tile_source.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    TEST(MapStyle, NamesLabelsAndParsing)
    {
        const std::array<std::tuple<MapStyle, const char16_t*, const char16_t*>, 4> styles { {
            { MapStyle::auto_, u"auto", u"Авто" },
            { MapStyle::light, u"light", u"Светлая" },
            { MapStyle::dark, u"dark", u"Тёмная" },
            { MapStyle::topo, u"topo", u"Рельеф" },
        } };
        for (const auto& [style, name, label] : styles) {
            EXPECT_EQ(mapStyleName(style), QString::fromUtf16(name));
            EXPECT_EQ(mapStyleLabel(style), QString::fromUtf16(label));
            EXPECT_EQ(parseMapStyle(QString::fromUtf16(name)), style);
        }
        for (const auto& text : { std::optional<QString>(), std::optional(u"Topo"_s),
                 std::optional(u""_s), std::optional(u" dark"_s), std::optional(u"satellite"_s) })
            EXPECT_EQ(parseMapStyle(text), MapStyle::auto_);
    }

    TEST(MapStyle, TileSourceFollowsStyleAndTheme)
    {
        const std::array<std::tuple<MapStyle, bool, TileSource>, 8> cases { {
            { MapStyle::auto_, false, TileSource::osm },
            { MapStyle::auto_, true, TileSource::carto },
            { MapStyle::light, false, TileSource::osm },
            { MapStyle::light, true, TileSource::osm },
            { MapStyle::dark, false, TileSource::carto },
            { MapStyle::dark, true, TileSource::carto },
            { MapStyle::topo, false, TileSource::topo },
            { MapStyle::topo, true, TileSource::topo },
        } };
        for (const auto& [style, dark, source] : cases) {
            SCOPED_TRACE(mapStyleName(style).toStdString() + (dark ? " dark" : " light"));
            EXPECT_EQ(tileSource(style, dark), source);
        }
        EXPECT_EQ(maxNativeZoom(TileSource::osm), 19);
        EXPECT_EQ(maxNativeZoom(TileSource::topo), 17);
        EXPECT_EQ(maxNativeZoom(TileSource::carto), 19);
        EXPECT_TRUE(usesCartoCache(TileSource::carto));
        EXPECT_FALSE(usesCartoCache(TileSource::osm));
        EXPECT_FALSE(usesCartoCache(TileSource::topo));
        EXPECT_EQ(tileAttribution(TileSource::osm), u"OpenStreetMap contributors"_s);
        EXPECT_EQ(tileAttribution(TileSource::carto), u"OpenStreetMap contributors © CARTO"_s);
        EXPECT_EQ(tileAttribution(TileSource::topo),
            u"OpenStreetMap contributors, SRTM | © OpenTopoMap (CC-BY-SA)"_s);
    }

    const QString cartoKey = u"ab1_cd2e_f_0123456789abcdef01234567"_s;

    TileServers allServers()
    {
        return { u"https://tiles.example/"_s, u"https://osm.example"_s,
            u"https://topo.example/base"_s, u"https://{s}.carto.example"_s, cartoKey,
            u"Test-Agent"_s };
    }

    TEST(TileServers, AddressesPrimaryFirstThenFallback)
    {
        const TileServers servers = allServers();
        const TileCoord tile { 5, 17, 11 };
        auto strings = [](const QList<QUrl>& urls) {
            QStringList list;
            for (const QUrl& url : urls)
                list << url.toString();
            return list;
        };
        EXPECT_EQ(strings(servers.tileUrls(TileSource::osm, tile)),
            QStringList({ u"https://tiles.example/osm/5/17/11.png"_s,
                u"https://osm.example/5/17/11.png"_s }));
        EXPECT_EQ(strings(servers.tileUrls(TileSource::topo, tile)),
            QStringList({ u"https://tiles.example/topo/5/17/11.png"_s,
                u"https://topo.example/base/5/17/11.png"_s }));
        // (17 + 11) % 4 picks the subdomain: a tile always comes from the same one.
        EXPECT_EQ(strings(servers.tileUrls(TileSource::carto, tile)),
            QStringList({ u"https://a.carto.example/dark_all/5/17/11.png?key="_s + cartoKey }));
        EXPECT_EQ(servers.tileUrls(TileSource::carto, { 5, 18, 11 }).value(0).host(),
            u"b.carto.example"_s);

        // Outside the grid: no address at all.
        for (const TileCoord bad : { TileCoord { -1, 0, 0 }, TileCoord { 20, 0, 0 },
                 TileCoord { 2, 4, 0 }, TileCoord { 2, 0, -1 } })
            EXPECT_TRUE(servers.tileUrls(TileSource::osm, bad).isEmpty());
    }

    TEST(TileServers, EmptyOrUnusableSettingsTurnServersOff)
    {
        TileServers servers = allServers();
        servers.makerUrl.clear();
        EXPECT_EQ(servers.tileUrls(TileSource::osm, {}).size(), 1);
        servers.osmUrl = u"ftp://osm.example"_s;
        EXPECT_FALSE(servers.isAvailable(TileSource::osm));
        EXPECT_TRUE(servers.isAvailable(TileSource::topo));
        servers.cartoKey.clear();
        EXPECT_FALSE(servers.isAvailable(TileSource::carto));
        servers = allServers();
        servers.cartoUrl = u"not an address"_s;
        EXPECT_FALSE(servers.isAvailable(TileSource::carto));
        EXPECT_FALSE(TileServers {}.isAvailable(TileSource::osm));
        // Whatever the build's servers, requests name the application.
        EXPECT_TRUE(TileServers::configured().userAgent.startsWith(u"Korvane-Mesh/"_s));
    }

    // A build without tile settings draws from the public OpenStreetMap and OpenTopoMap servers
    // at their own paths, and a style that asks for carto, whose key such a build lacks, from osm.
    TEST(TileServers, ABuildWithoutSettingsUsesThePublicServers)
    {
        const TileServers servers = TileServers::defaults();
        const TileCoord tile { 12, 2474, 1190 };
        EXPECT_EQ(servers.tileUrls(TileSource::osm, tile),
            QList<QUrl> { QUrl(u"https://tile.openstreetmap.org/12/2474/1190.png"_s) });
        EXPECT_EQ(servers.tileUrls(TileSource::topo, tile),
            QList<QUrl> { QUrl(u"https://tile.opentopomap.org/12/2474/1190.png"_s) });
        EXPECT_FALSE(servers.isAvailable(TileSource::carto));
        EXPECT_TRUE(servers.userAgent.startsWith(u"Korvane-Mesh/"_s));

        struct Case {
            MapStyle style;
            bool dark;
            TileSource drawn;
        };
        const std::array<Case, 5> cases { {
            { MapStyle::auto_, false, TileSource::osm },
            { MapStyle::auto_, true, TileSource::osm },
            { MapStyle::dark, false, TileSource::osm },
            { MapStyle::light, true, TileSource::osm },
            { MapStyle::topo, true, TileSource::topo },
        } };
        for (const Case& c : cases) {
            SCOPED_TRACE(mapStyleName(c.style).toStdString() + (c.dark ? " dark" : " light"));
            EXPECT_EQ(servers.servedSource(tileSource(c.style, c.dark)), c.drawn);
        }
    }

    TEST(TileServers, FallbackAddressesAreTemplatesOrBases)
    {
        struct Case {
            const char16_t* setting;
            const char16_t* address; // nullptr: off
        };
        const std::array<Case, 6> cases { {
            { u"https://osm.example/{z}/{x}/{y}.png", u"https://osm.example/5/17/11.png" },
            { u"http://127.0.0.1:8080/t/{z}-{x}-{y}.png?style=1",
                u"http://127.0.0.1:8080/t/5-17-11.png?style=1" },
            { u"https://osm.example/base/", u"https://osm.example/base/5/17/11.png" },
            { u"https:///{z}/{x}/{y}.png", nullptr },
            { u"file:///tiles/{z}/{x}/{y}.png", nullptr },
            { u"{z}/{x}/{y}.png", nullptr },
        } };
        for (const Case& c : cases) {
            const QString setting = QString::fromUtf16(c.setting);
            SCOPED_TRACE(setting.toStdString());
            TileServers servers;
            servers.osmUrl = setting;
            const QList<QUrl> urls = servers.tileUrls(TileSource::osm, { 5, 17, 11 });
            if (c.address)
                EXPECT_EQ(urls, QList<QUrl> { QUrl(QString::fromUtf16(c.address)) });
            else
                EXPECT_TRUE(urls.isEmpty());
        }
    }

    TEST(TileServers, AStyleWithoutItsServerIsDrawnWithOsmTiles)
    {
        TileServers servers = allServers();
        EXPECT_EQ(servers.servedSource(TileSource::carto), TileSource::carto);
        servers.cartoKey.clear();
        EXPECT_EQ(servers.servedSource(TileSource::carto), TileSource::osm);
        servers.makerUrl.clear();
        servers.topoUrl.clear();
        EXPECT_EQ(servers.servedSource(TileSource::topo), TileSource::osm);
        EXPECT_EQ(servers.servedSource(TileSource::osm), TileSource::osm);
        // Nothing to draw at all: the source stays as asked, and its tiles fail.
        EXPECT_EQ(TileServers {}.servedSource(TileSource::carto), TileSource::carto);
    }

    TEST(TileServers, RedactedAddressHidesTheKey)
    {
        const QUrl url = allServers().tileUrls(TileSource::carto, { 3, 1, 2 }).value(0);
        const QString redacted = redactedTileUrl(url);
        EXPECT_EQ(redacted, u"https://d.carto.example/dark_all/3/1/2.png?key=…"_s);
        EXPECT_FALSE(redacted.contains(cartoKey));
        EXPECT_EQ(redactedTileUrl(QUrl(u"https://u:secret@h.example/1.png?a=1"_s)),
            u"https://h.example/1.png?a=1"_s);
    }

} // namespace
} // namespace korvane
