import QtQuick
import QtQuick.Window
import Korvane

// A map with every kind of layer, for the screenshot test: tiles, a filled circle, the dashed
// far-node ring, traceroute legs (two directions over one pair, and a dashed leg), node markers
// with one group, and both forms of the attribution.
Window {
    id: window
    width: 1100
    height: 760
    visible: true
    color: Theme.pageBackground
    title: "Korvane Mesh: map"

    readonly property var home: ({ latitude: 59.94, longitude: 30.31 })
    readonly property var relay: ({ latitude: 60.02, longitude: 30.05 })
    readonly property var far: ({ latitude: 59.86, longitude: 29.92 })

    // The 129-point ring of a circle on a sphere of 6371 km, as the map page draws the far-node
    // area.
    function ring(centre, radiusKm) {
        const points = [];
        const delta = radiusKm / 6371;
        const phi1 = centre.latitude * Math.PI / 180;
        const lambda1 = centre.longitude * Math.PI / 180;
        for (let k = 0; k < 128; ++k) {
            const theta = 2 * Math.PI * k / 128;
            const phi2 = Math.asin(Math.sin(phi1) * Math.cos(delta)
                                   + Math.cos(phi1) * Math.sin(delta) * Math.cos(theta));
            const lambda2 = lambda1 + Math.atan2(Math.sin(theta) * Math.sin(delta) * Math.cos(phi1),
                                                 Math.cos(delta) - Math.sin(phi1) * Math.sin(phi2));
            points.push({ latitude: phi2 * 180 / Math.PI, longitude: lambda2 * 180 / Math.PI });
        }
        points.push(points[0]);
        return points;
    }

    MapView {
        id: map
        objectName: "map"
        anchors.fill: parent
        latitude: 59.95
        longitude: 30.2
        zoom: 10

        // OsmTiles with the style setting on "auto": OsmTiles reads the application's settings,
        // which need a container this gallery has not.
        MapTileLayer {
            id: tiles
            objectName: "tiles"
            style: "auto"
            dark: Theme.dark
        }

        MapCircle {
            objectName: "areaCircle"
            latitude: window.home.latitude
            longitude: window.home.longitude
            radius: 6000
            color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.12)
            borderColor: Theme.colors.primary
            borderWidth: 2
        }

        MapPolyline {
            objectName: "areaRing"
            path: window.ring(window.home, 14)
            lineWidth: 3
            color: "#D32F2F"
            dashPattern: [12, 8]
            borderColor: "white"
            borderWidth: 1.5
        }

        MapPolyline {
            objectName: "legThere"
            path: [window.home, window.relay]
            lineWidth: 3
            color: "#43A047"
            offset: 3
        }

        MapPolyline {
            objectName: "legBack"
            path: [window.relay, window.home]
            lineWidth: 3
            color: "#1E88E5"
            offset: 3
        }

        MapPolyline {
            objectName: "legSkipped"
            path: [window.relay, window.far]
            lineWidth: 3
            color: "#43A047"
            dashPattern: [8, 6]
        }

        MapMarkerLayer {
            objectName: "markers"
            keyRole: "num"
            model: [
                { num: 0x1a2b3c01, shortName: "HOME", latitude: 59.94, longitude: 30.31 },
                { num: 0x55aa0102, shortName: "RLY", latitude: 60.02, longitude: 30.05 },
                { num: 0x0c0ffee3, shortName: "FAR", latitude: 59.86, longitude: 29.92 },
                { num: 0x7e57ab04, shortName: "N4", latitude: 60.081, longitude: 30.452 },
                { num: 0x7e57ab05, shortName: "N5", latitude: 60.0815, longitude: 30.4535 },
                { num: 0x7e57ab06, shortName: "N6", latitude: 60.0805, longitude: 30.4512 },
                { num: 0x7e57ab07, shortName: "N7", latitude: 60.0822, longitude: 30.4541 }
            ]
            delegate: Rectangle {
                required property double num
                required property string shortName
                objectName: "marker"
                width: 40
                height: 40
                radius: 20
                color: Theme.colors.surface
                NodeAvatar {
                    anchors.centerIn: parent
                    num: parent.num
                    shortName: parent.shortName
                    size: 36
                }
            }
            clusterDelegate: MapCluster {}
        }

        OsmAttribution {
            objectName: "attribution"
            tiles: tiles
        }
    }

    // A node card's mini map: no gestures, a pin standing on the point, the compact credit.
    Rectangle {
        x: window.width - width - 24
        y: 24
        width: 320
        height: 160
        radius: 8
        color: "#E0E0E0"
        clip: true

        MapView {
            objectName: "miniMap"
            anchors.fill: parent
            latitude: 60.02
            longitude: 30.05
            zoom: 13
            interactive: false

            MapTileLayer {
                id: miniTiles
                style: "auto"
                dark: Theme.dark
            }

            MapMarkerLayer {
                model: [{ latitude: 60.02, longitude: 30.05 }]
                anchor: Qt.point(0.5, 1)
                clustering: false
                delegate: Icon {
                    name: "location_on"
                    size: 32
                    color: "#E53935"
                }
            }

            OsmAttribution {
                objectName: "compactAttribution"
                tiles: miniTiles
                compact: true
            }
        }
    }
}
