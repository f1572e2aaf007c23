// Qt Quick Test runner for the map: the QML module Korvane comes from the library's resources,
// so the engine gets their import path. Tiles come from a fetcher with no servers, so no test
// reaches the network.

#include "core/tiles/tile_fetcher.h"
#include "ui/map/map_tile_layer.h"
#include "ui/theme/theme.h"

#include "support/qml_warnings.h"

#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

class MapTestSetup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        korvane::Theme::instance();
        m_fetcher = new korvane::TileFetcher(
            m_cache.path(), korvane::TileServers {}, korvane::Clock::system(), this);
        korvane::MapTileLayer::setDefaultFetcher(m_fetcher);
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    }

private:
    QTemporaryDir m_cache;
    korvane::TileFetcher* m_fetcher = nullptr;
};

KORVANE_QUICK_TEST_MAIN(map, MapTestSetup)

#include "map_quick_test.moc"
