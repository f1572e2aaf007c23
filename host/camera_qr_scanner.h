#pragma once

#include "core/platform/qr_scanner.h"

#include <QMediaCaptureSession>
#include <QPointer>
#include <QThread>
#include <QVideoSink>

#include <memory>

class QCamera;
class QVideoFrame;

namespace korvane {

// The QR scanner of this host: the default camera through Qt Multimedia, its frames read by
// QrDecoder on a worker thread, one frame at a time (frames that arrive meanwhile are dropped).
// Detections with at least one code are reported on the UI thread. Without a camera start()
// fails with "noCamera"; a camera that reports an error fails with "genericError" and stops.
// The picture goes to the screen's video output when one is given, frames are read from it there.
class CameraQrScanner final : public QrScanner {
    Q_OBJECT

public:
    explicit CameraQrScanner(QObject* parent = nullptr);
    ~CameraQrScanner() override;

    void start() override;
    void stop() override;
    void setVideoOutput(QObject* output) override;

private:
    void followSink();
    void onFrame(const QVideoFrame& frame);
    void failLater(const QString& errorCode);

    QMediaCaptureSession m_session;
    // Receives the frames while no screen shows them.
    QVideoSink m_ownSink;
    QPointer<QObject> m_output;
    QPointer<QVideoSink> m_followed;
    std::unique_ptr<QCamera> m_camera;
    QThread m_thread;
    QObject* m_worker = nullptr;
    bool m_inFlight = false;
};

} // namespace korvane
