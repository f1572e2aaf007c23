import QtQuick
import Korvane

// The base layer of every map: tiles by the map style setting and the theme's brightness. Where
// no application settings are attached to the engine (a bare map in a test) the style is auto.
MapTileLayer {
    style: AppSettings ? AppSettings.mapStyle : "auto"
    dark: Theme.dark
}
