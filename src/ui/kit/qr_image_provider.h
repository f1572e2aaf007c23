#pragma once

#include "korvane_app_export.h"

#include <QQuickImageProvider>
#include <QString>

#include <optional>

class QQmlEngine;

namespace korvane {

// The engine's "qr" image provider: "image://qr/" followed by a text in base64url draws that
// text's QR code (QrCode) at the requested size, QrCode::defaultSide pixels square unless asked
// otherwise. A text that makes no code (empty, too long) gives no picture, so the Image shows its
// error state. Pictures are made on the engine's loader threads.
class KORVANE_APP_EXPORT QrImageProvider : public QQuickImageProvider {
public:
    static constexpr QStringView providerId = u"qr";

    QrImageProvider();
    ~QrImageProvider() override;

    // Adds the provider to `engine` unless it has one already.
    static void installOn(QQmlEngine& engine);
    // The image source that draws `text`.
    static QString sourceFor(const QString& text);
    // The text an image id names; none when the id is no base64url.
    static std::optional<QString> textOf(const QString& id);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

} // namespace korvane
