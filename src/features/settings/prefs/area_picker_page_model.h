#pragma once

#include "app/app_router.h"
#include "app/provider_subscription.h"
#include "ui/map/map_view.h"

#include "korvane_app_export.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace korvane {

class ProviderContainer;

// The view model of the far-node area picker: the map's centre under the fixed crosshair, the
// radius circle and the card, and "Готово". The start point is taken once when the page opens:
// the stored centre, else the own node's map point, else 59.94, 30.31 (the stored text is read
// from the database then, so a page opened before the preferences were loaded still starts at
// it); the map starts there at zoom 7 and is not moved by later changes of either. The radius is
// followed. "Готово" stores the map's centre and, once stored, closes the page if it is still the
// one on screen; a second tap while the first is under way does nothing, so it never closes the
// page below. Made by QML (the container is found through the engine). UI thread.
class KORVANE_APP_EXPORT AreaPickerPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(korvane::MapView* map READ map WRITE setMap NOTIFY mapChanged)
    Q_PROPERTY(korvane::AppRouter* router READ router WRITE setRouter NOTIFY routerChanged)
    Q_PROPERTY(int pageKey READ pageKey WRITE setPageKey NOTIFY routerChanged)
    // The start point is known and the map stands on it.
    Q_PROPERTY(bool ready READ isReady NOTIFY readyChanged)
    Q_PROPERTY(double latitude READ latitude NOTIFY centreChanged)
    Q_PROPERTY(double longitude READ longitude NOTIFY centreChanged)
    // The circle's radius in metres.
    Q_PROPERTY(double radiusMetres READ radiusMetres NOTIFY radiusChanged)
    // "lat, lon · радиус …".
    Q_PROPERTY(QString cardText READ cardText NOTIFY cardChanged)
    Q_PROPERTY(bool saving READ isSaving NOTIFY savingChanged)

public:
    static constexpr double defaultLatitude = 59.94;
    static constexpr double defaultLongitude = 30.31;
    static constexpr double startZoom = 7;

    explicit AreaPickerPageModel(QObject* parent = nullptr);
    ~AreaPickerPageModel() override;

    void classBegin() override { }
    void componentComplete() override;

    MapView* map() const { return m_map; }
    void setMap(MapView* map);
    AppRouter* router() const { return m_router; }
    void setRouter(AppRouter* router);
    int pageKey() const { return m_pageKey; }
    void setPageKey(int key);
    bool isReady() const { return m_ready; }
    double latitude() const { return m_centre.latitude; }
    double longitude() const { return m_centre.longitude; }
    double radiusMetres() const { return m_radiusKm * 1000; }
    QString cardText() const;
    bool isSaving() const { return m_saving; }

    // Stores the centre, then closes the page.
    Q_INVOKABLE void done();

Q_SIGNALS:
    void mapChanged();
    void routerChanged();
    void readyChanged();
    void centreChanged();
    void radiusChanged();
    void cardChanged();
    void savingChanged();
    // The centre was stored (before the page closes).
    void saved();

private:
    void start(const std::optional<GeoPoint>& stored);
    // Centres on the own node's point, once the nodes are read, or leaves the default.
    void startAtOwnNode();
    void placeMap();
    void followCamera();

    QPointer<ProviderContainer> m_container;
    QPointer<MapView> m_map;
    QPointer<AppRouter> m_router;
    int m_pageKey = 0;
    ProviderSubscription m_radiusSubscription;
    // The nodes, followed until they are read (they are not kept read for nobody).
    ProviderSubscription m_nodesSubscription;
    GeoPoint m_centre { defaultLatitude, defaultLongitude };
    double m_radiusKm = 100;
    bool m_ready = false;
    bool m_saving = false;
    QMetaObject::Connection m_cameraConnection;
};

} // namespace korvane
