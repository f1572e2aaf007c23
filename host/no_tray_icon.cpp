/*
 * Marks the tray unavailable in the constructor; no code here makes it available later.
 */
#include "host/no_tray_icon.h"

using namespace Qt::StringLiterals;

namespace korvane {

NoTrayIcon::NoTrayIcon(QObject* parent)
    : TrayIcon(parent)
{
    setUnavailable(u"Значок в трее не используется в этой сборке"_s);
}

NoTrayIcon::~NoTrayIcon() = default;

} // namespace korvane
