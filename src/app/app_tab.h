#pragma once

#include "korvane_app_export.h"

#include <QList>
#include <QString>

namespace korvane {

// One of the five tabs of the shell; its position in tabs() is its branch index.
struct KORVANE_APP_EXPORT AppTab {
    QString label;
    QString icon; // icon font ligature
    QString selectedIcon;
    QString root; // the location of the tab's first page

    // Chat, nodes, map, connection, settings.
    static const QList<AppTab>& tabs();
    // The tab whose branch shows the chat, and the one whose icon carries the update dot.
    static constexpr int chatIndex = 0;
    static constexpr int connectionIndex = 3;
    static constexpr int settingsIndex = 4;
};

} // namespace korvane
