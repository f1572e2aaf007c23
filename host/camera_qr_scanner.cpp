/*
 * Looks for QR codes in the default camera's picture. Frames arrive from a video sink, are decoded
 * one at a time on a worker thread, and the texts return to the scanner's thread to be emitted.
 * The camera lives from start() to stop(), and its presence also marks that scanning is on. The
 * capture session is made on first need and kept, so an output may be set before or during a scan.
 */
#include "host/camera_qr_scanner.h"

#include "core/platform/qr_decoder.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

using namespace Qt::StringLiterals;

namespace korvane {

CameraQrScanner::CameraQrScanner(QObject* parent)
    : QrScanner(parent)
    , m_worker(new QObject())
{
    m_thread.setObjectName(u"qr-decoder"_s);
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

CameraQrScanner::~CameraQrScanner()
{
    stop();
    // A decode already running finishes first, so wait() can block for the length of one frame.
    m_thread.quit();
    m_thread.wait();
}

void CameraQrScanner::start()
{
    if (m_camera)
        return;
    if (QMediaDevices::videoInputs().isEmpty()) {
        failLater(u"noCamera"_s);
        return;
    }
    QMediaCaptureSession& capture = session();
    m_camera = std::make_unique<QCamera>(QMediaDevices::defaultVideoInput());
    connect(m_camera.get(), &QCamera::errorOccurred, this,
        [this](QCamera::Error error, const QString&) {
            if (error == QCamera::NoError)
                return;
            // Stopping first clears m_camera, so a handler of failed() may call start() again at
            // once.
            stop();
            Q_EMIT failed(u"genericError"_s);
        });
    capture.setCamera(m_camera.get());
    m_camera->start();
}

void CameraQrScanner::stop()
{
    if (!m_camera)
        return;
    m_camera->stop();
    // The session exists whenever a camera does, since start() makes it first.
    m_session->setCamera(nullptr);
    // Deleted from the event loop: stop() may run inside the camera's own error signal.
    m_camera.release()->deleteLater();
}

void CameraQrScanner::setVideoOutput(QObject* output)
{
    m_output = output;
    if (!m_session) {
        // A screen that shows the picture is about to scan; taking the output away from a
        // session never made leaves nothing to undo.
        if (output)
            session();
        return;
    }
    if (output)
        m_session->setVideoOutput(output);
    else
        m_session->setVideoSink(m_ownSink.get());
    followSink();
}

QMediaCaptureSession& CameraQrScanner::session()
{
    if (!m_session) {
        m_ownSink = std::make_unique<QVideoSink>();
        m_session = std::make_unique<QMediaCaptureSession>();
        if (m_output)
            m_session->setVideoOutput(m_output.data());
        else
            m_session->setVideoSink(m_ownSink.get());
        // Has to come after m_session is set, as followSink() may ask it for its sink.
        followSink();
    }
    return *m_session;
}

void CameraQrScanner::followSink()
{
    QVideoSink* sink
        = m_output ? m_output->property("videoSink").value<QVideoSink*>() : m_ownSink.get();
    if (!sink)
        sink = m_session->videoSink();
    // Connecting again to the same sink would deliver each frame twice.
    if (sink == m_followed)
        return;
    if (m_followed)
        disconnect(m_followed, &QVideoSink::videoFrameChanged, this, &CameraQrScanner::onFrame);
    m_followed = sink;
    if (sink)
        connect(sink, &QVideoSink::videoFrameChanged, this, &CameraQrScanner::onFrame);
}

void CameraQrScanner::onFrame(const QVideoFrame& frame)
{
    // Frames that come during a decode are dropped, not queued, so a slow decode can't build up a
    // backlog.
    if (!m_camera || m_inFlight || !frame.isValid())
        return;
    m_inFlight = true;
    QMetaObject::invokeMethod(m_worker, [this, frame] {
        const QStringList texts = QrDecoder::decode(frame.toImage());
        // Runs on the UI thread; dropped if the scanner is gone by then (its destructor waits for
        // this thread first).
        QMetaObject::invokeMethod(
            this,
            [this, texts] {
                // Cleared even when nothing was found or scanning has stopped; otherwise no later
                // frame would be decoded.
                m_inFlight = false;
                if (m_camera && !texts.isEmpty())
                    Q_EMIT detected(texts);
            },
            Qt::QueuedConnection);
    });
}

// Queued so that failed() arrives after start() has returned. The code is captured by value
// because the reference may be gone by then.
void CameraQrScanner::failLater(const QString& errorCode)
{
    QMetaObject::invokeMethod(
        this, [this, errorCode] { Q_EMIT failed(errorCode); }, Qt::QueuedConnection);
}

} // namespace korvane
