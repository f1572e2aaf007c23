import QtQuick
import Korvane

// The base layer of every map: tiles by the map style and the theme's brightness.
MapTileLayer {
    dark: Theme.dark
}
