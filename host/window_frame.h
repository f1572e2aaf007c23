#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringView>

#include <optional>

namespace korvane {

// The main window's frame as the host stores it between runs: "x,y,width,height" in desktop
// coordinates. Text that is not four integers with a plausible size gives none.
std::optional<QRect> parseWindowFrame(QStringView text);
QString windowFrameText(const QRect& frame);

// The frame moved (and, when larger, shrunk) so that it lies wholly on one screen's available
// area: the screen it overlaps most, else the one nearest to its centre. `screens` are the
// screens' available areas, primary first; without any, the frame is returned as it is.
QRect clampWindowFrame(const QRect& frame, const QList<QRect>& screens);

} // namespace korvane
