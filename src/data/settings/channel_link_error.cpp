/*
 * Gives each way a link can fail one fixed Russian sentence: every named constructor passes its
 * literal through the message constructor, which moves it into Error. Rewording a literal here
 * changes what the import screen shows.
 */
#include "data/settings/channel_link_error.h"

using namespace Qt::StringLiterals;

namespace korvane {

ChannelLinkError::ChannelLinkError(QString message)
    : Error(std::move(message))
{
}

// Defaulted out of line, so the class's one override has its body in this unit.
ChannelLinkError::~ChannelLinkError() = default;

ChannelLinkError ChannelLinkError::empty() { return ChannelLinkError(u"Ссылка пуста"_s); }

ChannelLinkError ChannelLinkError::notChannelLink()
{
    return ChannelLinkError(u"Это не ссылка на каналы Meshtastic"_s);
}

ChannelLinkError ChannelLinkError::noData()
{
    return ChannelLinkError(u"В ссылке нет данных каналов"_s);
}

ChannelLinkError ChannelLinkError::tooLong()
{
    return ChannelLinkError(u"Ссылка слишком длинная"_s);
}

ChannelLinkError ChannelLinkError::badEncoding()
{
    return ChannelLinkError(u"Неверные данные каналов в ссылке"_s);
}

ChannelLinkError ChannelLinkError::unreadable()
{
    return ChannelLinkError(u"Не удалось прочитать данные каналов"_s);
}

} // namespace korvane
