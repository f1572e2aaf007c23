#include "ui/kit/qr_images.h"

#include "ui/kit/qr_code.h"
#include "ui/kit/qr_image_provider.h"

namespace korvane {

QString QrImages::source(const QString& text) { return QrImageProvider::sourceFor(text); }

bool QrImages::fits(const QString& text) { return QrCode::encode(text).has_value(); }

} // namespace korvane
