#pragma once

#include "korvane_app_export.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace korvane {

// What QML needs of QR codes (the singleton QrImages): the image source of a text's code and
// whether the text makes one. Stateless; UI thread.
class KORVANE_APP_EXPORT QrImages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // "image://qr/…" for `text` (QrImageProvider).
    Q_INVOKABLE static QString source(const QString& text);
    // Whether `text` fits into a QR code; false for an empty text.
    Q_INVOKABLE static bool fits(const QString& text);
};

} // namespace korvane
