#pragma once

#include "korvane_app_export.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace korvane {

class AppRouter;

// The one way a screen opens a node: in a wide window the node list shows it beside the list
// (the location is replaced), in a narrow one its detail page is pushed above the current one.
// Reached from QML as the singleton OpenNode. Stateless; UI thread.
class KORVANE_APP_EXPORT OpenNode : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // "/nodes/" and the number in a wide window, else "/node/" and the number.
    static QString location(quint32 nodeNum, bool wide);

    // Opens node `nodeNum` (0..4294967295; anything else does nothing) with `router` for a
    // window `windowWidth` wide.
    Q_INVOKABLE static void open(korvane::AppRouter* router, qint64 nodeNum, qreal windowWidth);
};

} // namespace korvane
