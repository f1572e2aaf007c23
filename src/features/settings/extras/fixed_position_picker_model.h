#pragma once

#include "app/app_router.h"
#include "data/mesh/position_fix.h"
#include "ui/map/map_view.h"

#include "korvane_app_export.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace korvane {

class ProviderContainer;

// The view model of the page that sets a fixed position by hand: a map with a draggable pin and
// the latitude, longitude and altitude fields. The page's arguments give the start point
// ("latitude", "longitude" in degrees) and altitude ("altitude", whole metres); without a point
// it starts at 59.94, 30.31. Dragging the pin rewrites the latitude and longitude fields with 6
// decimals; completing either field moves the pin and the map there when the fields make a
// point. Saving reads the three fields (never the pin) as a manual fix and closes the page with
// it through the router; fields that make no fix leave the page open with an error.
//
// The map does the projections; the pin is grabbed within 36 pixels either side of its tip and
// from 64 pixels above it to 8 below. Made by QML (the container, for the clock, is found
// through the engine). UI thread.
class KORVANE_APP_EXPORT FixedPositionPickerModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QVariantMap arguments READ arguments WRITE setArguments NOTIFY argumentsChanged)
    Q_PROPERTY(korvane::MapView* map READ map WRITE setMap NOTIFY mapChanged)
    // Where the page closes with its fix: the router and the page's key.
    Q_PROPERTY(korvane::AppRouter* router READ router WRITE setRouter NOTIFY routerChanged)
    Q_PROPERTY(int pageKey READ pageKey WRITE setPageKey NOTIFY routerChanged)
    // The pin.
    Q_PROPERTY(double latitude READ latitude NOTIFY pointChanged)
    Q_PROPERTY(double longitude READ longitude NOTIFY pointChanged)
    // 15 with a start point, else 9.
    Q_PROPERTY(double startZoom READ startZoom NOTIFY argumentsChanged)
    Q_PROPERTY(QString latitudeText READ latitudeText WRITE setLatitudeText NOTIFY fieldsChanged)
    Q_PROPERTY(QString longitudeText READ longitudeText WRITE setLongitudeText NOTIFY fieldsChanged)
    Q_PROPERTY(QString altitudeText READ altitudeText WRITE setAltitudeText NOTIFY fieldsChanged)
    // Shown under the fields; empty when none.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    // The pin is being dragged: the map takes no gestures meanwhile.
    Q_PROPERTY(bool dragging READ isDragging NOTIFY draggingChanged)

public:
    static constexpr double defaultLatitude = 59.94;
    static constexpr double defaultLongitude = 30.31;
    static constexpr double pointZoom = 15;
    static constexpr double defaultZoom = 9;
    static constexpr double minZoom = 2;
    static constexpr double maxZoom = 19;

    static QString invalidText();
    // A number with exactly 6 decimals ("59.940000").
    static QString fmt(double value);
    // Whether a pointer at `pointer` grabs the pin whose tip is at `tip` (both in map pixels).
    static bool grabs(QPointF tip, QPointF pointer);

    explicit FixedPositionPickerModel(QObject* parent = nullptr);
    ~FixedPositionPickerModel() override;

    void classBegin() override { }
    void componentComplete() override;

    QVariantMap arguments() const { return m_arguments; }
    void setArguments(const QVariantMap& arguments);
    MapView* map() const { return m_map; }
    void setMap(MapView* map);
    AppRouter* router() const { return m_router; }
    void setRouter(AppRouter* router);
    int pageKey() const { return m_pageKey; }
    void setPageKey(int pageKey);
    double latitude() const { return m_latitude; }
    double longitude() const { return m_longitude; }
    double startZoom() const { return m_startZoom; }
    QString latitudeText() const { return m_latitudeText; }
    void setLatitudeText(const QString& text);
    QString longitudeText() const { return m_longitudeText; }
    void setLongitudeText(const QString& text);
    QString altitudeText() const { return m_altitudeText; }
    void setAltitudeText(const QString& text);
    QString error() const { return m_error; }
    bool isDragging() const { return m_dragging; }

    // Pointer down at (x, y) on the map: true when it grabbed the pin.
    Q_INVOKABLE bool press(double x, double y);
    // Pointer moved to (x, y): moves a grabbed pin by as much.
    Q_INVOKABLE void move(double x, double y);
    // Pointer up or cancelled.
    Q_INVOKABLE void release();
    // Editing of the latitude or longitude field completed.
    Q_INVOKABLE void typed();
    // Zooms by `step` levels about the centre, within 2..19.
    Q_INVOKABLE void zoomBy(int step);
    // Closes the page with the fields' fix, or shows the error.
    Q_INVOKABLE void save();

    // The fix of the fields taken now; none when they make none.
    std::optional<PositionFix> fieldsFix() const;

Q_SIGNALS:
    void argumentsChanged();
    void mapChanged();
    void routerChanged();
    void pointChanged();
    void fieldsChanged();
    void errorChanged();
    void draggingChanged();

private:
    void setPoint(double latitude, double longitude);
    void setError(const QString& error);
    void setDragging(bool dragging);
    void placeMap();
    QDateTime now() const;

    QPointer<ProviderContainer> m_container;
    QVariantMap m_arguments;
    QPointer<MapView> m_map;
    QPointer<AppRouter> m_router;
    int m_pageKey = 0;
    double m_latitude = defaultLatitude;
    double m_longitude = defaultLongitude;
    double m_startZoom = defaultZoom;
    QString m_latitudeText;
    QString m_longitudeText;
    QString m_altitudeText;
    QString m_error;
    bool m_dragging = false;
    QPointF m_lastPointer;
};

} // namespace korvane
