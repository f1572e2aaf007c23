/*
 * Declares the scanner unavailable at construction and answers start() with a queued failed
 * signal, so the caller has control back before the signal arrives.
 */
#include "host/unavailable_qr_scanner.h"

namespace korvane {

UnavailableQrScanner::UnavailableQrScanner(QObject* parent)
    : QrScanner(parent)
{
    setUnavailable(cameraUnavailableText(errorCode.toString()));
}

UnavailableQrScanner::~UnavailableQrScanner() = default;

void UnavailableQrScanner::start()
{
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT failed(errorCode.toString()); }, Qt::QueuedConnection);
}

} // namespace korvane
