#include "core/tiles/map_style.h"

using namespace Qt::StringLiterals;

namespace korvane {

QString mapStyleName(MapStyle style)
{
    switch (style) {
    case MapStyle::auto_:
        return u"auto"_s;
    case MapStyle::light:
        return u"light"_s;
    case MapStyle::dark:
        return u"dark"_s;
    case MapStyle::topo:
        return u"topo"_s;
    }
    return u"auto"_s;
}

QString mapStyleLabel(MapStyle style)
{
    switch (style) {
    case MapStyle::auto_:
        return u"Авто"_s;
    case MapStyle::light:
        return u"Светлая"_s;
    case MapStyle::dark:
        return u"Тёмная"_s;
    case MapStyle::topo:
        return u"Рельеф"_s;
    }
    return u"Авто"_s;
}

MapStyle parseMapStyle(const std::optional<QString>& text)
{
    if (!text)
        return MapStyle::auto_;
    for (int i = 0; i < mapStyleCount; ++i) {
        const auto style = static_cast<MapStyle>(i);
        if (*text == mapStyleName(style))
            return style;
    }
    return MapStyle::auto_;
}

} // namespace korvane
