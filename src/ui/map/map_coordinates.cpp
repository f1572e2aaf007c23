#include "ui/map/map_coordinates.h"

#include "ui/map/web_mercator.h"

#include <QJSValue>
#include <QObject>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    std::optional<double> number(const QVariant& value)
    {
        if (!value.isValid() || value.isNull())
            return std::nullopt;
        bool ok = false;
        const double result = value.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        return result;
    }

    template <class Get> std::optional<GeoPoint> pointFrom(Get get)
    {
        auto latitude = number(get(u"latitude"_s));
        if (!latitude)
            latitude = number(get(u"lat"_s));
        auto longitude = number(get(u"longitude"_s));
        if (!longitude)
            longitude = number(get(u"lon"_s));
        if (!latitude || !longitude)
            return std::nullopt;
        const GeoPoint point { *latitude, *longitude };
        if (!WebMercator::isValid(point))
            return std::nullopt;
        return point;
    }

    QVariant unwrapped(const QVariant& value)
    {
        if (value.metaType() == QMetaType::fromType<QJSValue>())
            return value.value<QJSValue>().toVariant();
        return value;
    }

} // namespace

std::optional<GeoPoint> geoPointFromVariant(const QVariant& value)
{
    const QVariant plain = unwrapped(value);
    if (plain.metaType() == QMetaType::fromType<QVariantMap>()) {
        const QVariantMap map = plain.toMap();
        return pointFrom([&map](const QString& key) { return map.value(key); });
    }
    if (QObject* object = plain.value<QObject*>()) {
        return pointFrom([object](const QString& key) { return object->property(key.toUtf8()); });
    }
    return std::nullopt;
}

QList<GeoPoint> geoPointsFromVariant(const QVariant& value)
{
    QList<GeoPoint> points;
    const QVariantList list = variantListFrom(value);
    points.reserve(list.size());
    for (const QVariant& element : list) {
        if (const auto point = geoPointFromVariant(element))
            points.append(*point);
    }
    return points;
}

QVariantList variantListFrom(const QVariant& value)
{
    const QVariant plain = unwrapped(value);
    if (plain.metaType() == QMetaType::fromType<QVariantList>())
        return plain.toList();
    if (plain.canConvert<QVariantList>() && plain.metaType().id() != QMetaType::QString
        && plain.metaType().id() != QMetaType::QByteArray)
        return plain.toList();
    return {};
}

QVariantMap variantFromGeoPoint(GeoPoint point)
{
    return { { u"latitude"_s, point.latitude }, { u"longitude"_s, point.longitude } };
}

} // namespace korvane
