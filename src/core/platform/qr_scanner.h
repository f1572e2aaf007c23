#pragma once

#include "core/platform/platform_service.h"

#include <QStringList>

namespace korvane {

// Reads QR codes from a camera. A screen starts it while shown and stops it when it goes away;
// detections arrive as the raw texts of the codes seen in one frame. When the camera cannot
// start, failed() names the reason by its error code name ("unsupported", "permissionDenied",
// "noCamera", "genericError") and the screen shows "Камера недоступна: " with that name. A screen
// that shows the camera's picture hands its video output to the scanner.
class KORVANE_APP_EXPORT QrScanner : public PlatformService {
    Q_OBJECT

public:
    using PlatformService::PlatformService;
    ~QrScanner() override;

    Q_INVOKABLE virtual void start() = 0;
    Q_INVOKABLE virtual void stop() = 0;
    // Where the camera's picture is shown while scanning: a video output item of the screen, or
    // null for none. Scanners without a picture ignore it.
    Q_INVOKABLE virtual void setVideoOutput(QObject* output);

    // The text a screen shows when the camera cannot start with this error code name.
    static QString cameraUnavailableText(const QString& errorCode);

Q_SIGNALS:
    void detected(const QStringList& rawTexts);
    void failed(const QString& errorCode);
};

} // namespace korvane
