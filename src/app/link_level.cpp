#include "app/link_level.h"

using namespace Qt::StringLiterals;

namespace korvane {

LinkLevel linkLevel(RadioState state)
{
    switch (state) {
    case RadioState::ready:
        return LinkLevel::connected;
    case RadioState::idle:
        return LinkLevel::disconnected;
    case RadioState::connecting:
    case RadioState::configuring:
    case RadioState::loadingNodes:
    case RadioState::waitingReconnect:
        break;
    }
    return LinkLevel::connecting;
}

LinkLevel mirrorLinkLevel(MirrorState state)
{
    switch (state) {
    case MirrorState::connected:
        return LinkLevel::connected;
    case MirrorState::waiting:
        return LinkLevel::disconnected;
    case MirrorState::idle:
    case MirrorState::connecting:
        break;
    }
    return LinkLevel::connecting;
}

QColor linkLevelColor(LinkLevel level)
{
    switch (level) {
    case LinkLevel::connected:
        return QColor::fromRgba(0xFF34C759);
    case LinkLevel::disconnected:
        return QColor::fromRgba(0xFFFF453A);
    case LinkLevel::connecting:
        break;
    }
    return QColor::fromRgba(0xFFF2B705);
}

QColor radioStateColor(RadioState state)
{
    switch (state) {
    case RadioState::idle:
        return QColor::fromRgba(0xFF9AA0A6);
    case RadioState::connecting:
    case RadioState::configuring:
    case RadioState::loadingNodes:
        return QColor::fromRgba(0xFFF29900);
    case RadioState::ready:
        return QColor::fromRgba(0xFF34A853);
    case RadioState::waitingReconnect:
        break;
    }
    return QColor::fromRgba(0xFFD93025);
}

QString radioStateText(RadioState state)
{
    switch (state) {
    case RadioState::idle:
        return u"не подключено"_s;
    case RadioState::connecting:
        return u"подключение"_s;
    case RadioState::configuring:
        return u"получение конфигурации"_s;
    case RadioState::loadingNodes:
        return u"загрузка нод"_s;
    case RadioState::ready:
        return u"на связи"_s;
    case RadioState::waitingReconnect:
        break;
    }
    return u"ожидание переподключения"_s;
}

} // namespace korvane
