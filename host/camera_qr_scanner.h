#pragma once

#include "core/platform/qr_scanner.h"

#include <QPointer>
#include <QThread>

#include <memory>

class QCamera;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

namespace korvane {

// The QR scanner of this host: the default camera through Qt Multimedia, its frames read by
// QrDecoder on a worker thread, one frame at a time (frames that arrive meanwhile are dropped).
// Detections with at least one code are reported on the UI thread. Without a camera start()
// fails with "noCamera"; a camera that reports an error fails with "genericError" and stops.
// The picture goes to the screen's video output when one is given, frames are read from it there.
// Nothing of Qt Multimedia is made before the first start() or video output: the media backend
// starts with the capture session, and an application that never scans never starts it (the
// GStreamer backend, short of its plugins, prints criticals as it builds its pipelines).
class CameraQrScanner final : public QrScanner {
    Q_OBJECT

public:
    explicit CameraQrScanner(QObject* parent = nullptr);
    ~CameraQrScanner() override;

    void start() override;
    void stop() override;
    void setVideoOutput(QObject* output) override;

private:
    // The capture session, made on first use with the output chosen so far.
    QMediaCaptureSession& session();
    void followSink();
    void onFrame(const QVideoFrame& frame);
    void failLater(const QString& errorCode);

    // Receives the frames while no screen shows them; outlives the session that feeds it.
    std::unique_ptr<QVideoSink> m_ownSink;
    std::unique_ptr<QMediaCaptureSession> m_session;
    QPointer<QObject> m_output;
    QPointer<QVideoSink> m_followed;
    std::unique_ptr<QCamera> m_camera;
    QThread m_thread;
    QObject* m_worker = nullptr;
    bool m_inFlight = false;
};

} // namespace korvane
