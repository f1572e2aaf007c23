#pragma once

#include "korvane_app_export.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace korvane {

// The system clipboard's text, for C++ view models and QML alike (the singleton Clipboard).
// Without a GUI application there is no clipboard: writes do nothing and reads give "".
// Stateless; UI thread.
class KORVANE_APP_EXPORT Clipboard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Puts `text` on the clipboard; false when there is no clipboard to write to.
    Q_INVOKABLE static bool setText(const QString& text);
    Q_INVOKABLE static QString text();
};

} // namespace korvane
