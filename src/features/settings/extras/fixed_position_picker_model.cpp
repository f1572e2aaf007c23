#include "features/settings/extras/fixed_position_picker_model.h"

#include "app/app_router.h"
#include "app/core_providers.h"
#include "app/provider_container.h"
#include "data/mesh/position_sharer.h"
#include "ui/map/map_view.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // The pin is 56 pixels tall above its tip; the grab box adds 8 pixels on every side.
    constexpr double pinGrabHalfWidth = 36;
    constexpr double pinGrabAbove = 64;
    constexpr double pinGrabBelow = 8;

    std::optional<double> pickerStartDegrees(const QVariant& value, double limit)
    {
        bool ok = false;
        const double degrees = value.toDouble(&ok);
        if (!ok || !std::isfinite(degrees) || degrees < -limit || degrees > limit)
            return std::nullopt;
        return degrees;
    }

} // namespace

QString FixedPositionPickerModel::invalidText() { return u"Проверьте широту, долготу и высоту"_s; }

QString FixedPositionPickerModel::fmt(double value) { return QString::number(value, 'f', 6); }

bool FixedPositionPickerModel::grabs(QPointF tip, QPointF pointer)
{
    return pointer.x() >= tip.x() - pinGrabHalfWidth && pointer.x() < tip.x() + pinGrabHalfWidth
        && pointer.y() >= tip.y() - pinGrabAbove && pointer.y() < tip.y() + pinGrabBelow;
}

FixedPositionPickerModel::FixedPositionPickerModel(QObject* parent)
    : QObject(parent)
    , m_latitudeText(fmt(defaultLatitude))
    , m_longitudeText(fmt(defaultLongitude))
{
}

FixedPositionPickerModel::~FixedPositionPickerModel() = default;

void FixedPositionPickerModel::componentComplete()
{
    if (!m_container)
        m_container = ProviderContainer::attachedToEngineOf(this);
}

void FixedPositionPickerModel::setArguments(const QVariantMap& arguments)
{
    if (arguments == m_arguments)
        return;
    m_arguments = arguments;
    const std::optional<double> latitude = pickerStartDegrees(arguments.value(u"latitude"_s), 90);
    const std::optional<double> longitude
        = pickerStartDegrees(arguments.value(u"longitude"_s), 180);
    const bool given = latitude && longitude;
    m_startZoom = given ? pointZoom : defaultZoom;
    setPoint(given ? *latitude : defaultLatitude, given ? *longitude : defaultLongitude);
    m_latitudeText = fmt(m_latitude);
    m_longitudeText = fmt(m_longitude);
    bool wholeNumber = false;
    const qlonglong altitude = arguments.value(u"altitude"_s).toLongLong(&wholeNumber);
    m_altitudeText = wholeNumber ? QString::number(altitude) : QString();
    Q_EMIT fieldsChanged();
    Q_EMIT argumentsChanged();
    placeMap();
}

void FixedPositionPickerModel::setMap(MapView* map)
{
    if (map == m_map)
        return;
    m_map = map;
    Q_EMIT mapChanged();
    placeMap();
}

void FixedPositionPickerModel::setRouter(AppRouter* router)
{
    if (router == m_router)
        return;
    m_router = router;
    Q_EMIT routerChanged();
}

void FixedPositionPickerModel::setPageKey(int pageKey)
{
    if (pageKey == m_pageKey)
        return;
    m_pageKey = pageKey;
    Q_EMIT routerChanged();
}

void FixedPositionPickerModel::setLatitudeText(const QString& text)
{
    if (text == m_latitudeText)
        return;
    m_latitudeText = text;
    Q_EMIT fieldsChanged();
}

void FixedPositionPickerModel::setLongitudeText(const QString& text)
{
    if (text == m_longitudeText)
        return;
    m_longitudeText = text;
    Q_EMIT fieldsChanged();
}

void FixedPositionPickerModel::setAltitudeText(const QString& text)
{
    if (text == m_altitudeText)
        return;
    m_altitudeText = text;
    Q_EMIT fieldsChanged();
}

bool FixedPositionPickerModel::press(double x, double y)
{
    if (!m_map)
        return false;
    const QPointF tip = m_map->camera().project(GeoPoint { m_latitude, m_longitude });
    if (!grabs(tip, QPointF(x, y)))
        return false;
    m_lastPointer = QPointF(x, y);
    setDragging(true);
    return true;
}

void FixedPositionPickerModel::move(double x, double y)
{
    if (!m_dragging || !m_map || !std::isfinite(x) || !std::isfinite(y))
        return;
    const QPointF pointer(x, y);
    const QPointF shift = pointer - m_lastPointer;
    m_lastPointer = pointer;
    const QPointF tip = m_map->camera().project(GeoPoint { m_latitude, m_longitude });
    const GeoPoint moved = m_map->camera().unproject(tip + shift);
    setPoint(moved.latitude, moved.longitude);
    m_latitudeText = fmt(m_latitude);
    m_longitudeText = fmt(m_longitude);
    Q_EMIT fieldsChanged();
    setError({});
}

void FixedPositionPickerModel::release() { setDragging(false); }

void FixedPositionPickerModel::typed()
{
    const std::optional<PositionFix> fix
        = PositionSharer::manualFix(m_latitudeText, m_longitudeText, QString(), now());
    if (!fix)
        return;
    setPoint(fix->lat, fix->lon);
    if (m_map)
        m_map->jumpTo(fix->lat, fix->lon, m_map->zoom());
}

void FixedPositionPickerModel::zoomBy(int step)
{
    if (m_map)
        m_map->setZoom(std::clamp(m_map->zoom() + step, minZoom, maxZoom));
}

std::optional<PositionFix> FixedPositionPickerModel::fieldsFix() const
{
    return PositionSharer::manualFix(m_latitudeText, m_longitudeText, m_altitudeText, now());
}

void FixedPositionPickerModel::save()
{
    const std::optional<PositionFix> fix = fieldsFix();
    if (!fix) {
        setError(invalidText());
        return;
    }
    setError({});
    if (m_router)
        m_router->complete(m_pageKey, QVariant::fromValue(*fix));
}

void FixedPositionPickerModel::setPoint(double latitude, double longitude)
{
    if (latitude == m_latitude && longitude == m_longitude)
        return;
    m_latitude = latitude;
    m_longitude = longitude;
    Q_EMIT pointChanged();
}

void FixedPositionPickerModel::setError(const QString& error)
{
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

void FixedPositionPickerModel::setDragging(bool dragging)
{
    if (dragging == m_dragging)
        return;
    m_dragging = dragging;
    Q_EMIT draggingChanged();
}

void FixedPositionPickerModel::placeMap()
{
    if (m_map)
        m_map->jumpTo(m_latitude, m_longitude, m_startZoom);
}

QDateTime FixedPositionPickerModel::now() const
{
    if (m_container && !m_container->isDisposed())
        return m_container->read(timeSourceProvider)->now();
    return QDateTime::currentDateTime();
}

} // namespace korvane
