#pragma once

#include "korvane_app_export.h"

#include <QImage>
#include <QStringList>

namespace korvane {

// Reads the QR codes in one picture (a camera frame, a screenshot): their raw texts, in the order
// ZXing finds them. Codes that cannot be read whole are left out; contents that are no valid
// UTF-8 come back with replacement characters, so the caller decides what a text is worth.
//
// Pure; safe on any thread (the camera scanner calls it on its worker thread).
class KORVANE_APP_EXPORT QrDecoder {
public:
    static QStringList decode(const QImage& image);
};

} // namespace korvane
