/*
 * Supplies what scanners share: a default that ignores the video output, and the camera failure
 * text.
 */
#include "core/platform/qr_scanner.h"

using namespace Qt::StringLiterals;

namespace korvane {

QrScanner::~QrScanner() = default;

void QrScanner::setVideoOutput(QObject* output) { Q_UNUSED(output); }

QString QrScanner::cameraUnavailableText(const QString& errorCode)
{
    // The code name is appended untranslated: "noCamera" gives "Камера недоступна: noCamera".
    return u"Камера недоступна: "_s + errorCode;
}

} // namespace korvane
