/*
 * Holds the shell's fixed tab table, built on the first call; the index constants in AppTab count
 * its rows, so reordering rows means changing them.
 */
#include "app/app_tab.h"

using namespace Qt::StringLiterals;

namespace korvane {

const QList<AppTab>& AppTab::tabs()
{
    static const QList<AppTab> all {
        { u"Чат"_s, u"chat_bubble_outline"_s, u"chat_bubble"_s, u"/chat"_s },
        { u"Ноды"_s, u"device_hub"_s, u"hub"_s, u"/nodes"_s },
        { u"Карта"_s, u"map"_s, u"map"_s, u"/map"_s },
        { u"Связь"_s, u"link"_s, u"link"_s, u"/connection"_s },
        { u"Настройки"_s, u"settings"_s, u"settings"_s, u"/settings"_s },
    };
    return all;
}

} // namespace korvane
