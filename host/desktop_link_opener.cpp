#include "host/desktop_link_opener.h"

#include <QDesktopServices>

namespace korvane {

DesktopLinkOpener::~DesktopLinkOpener() = default;

bool DesktopLinkOpener::openWithSystem(const QUrl& url) { return QDesktopServices::openUrl(url); }

} // namespace korvane
