#include "app/app_setting_keys.h"

#include "data/database/app_database.h"
#include "data/mesh/alert_watcher.h"

using namespace Qt::StringLiterals;

namespace korvane {

// The node databases keep the read marks, and their import and export tell them from the other
// settings, so the keys are spelled with the database.
QString AppSettingKeys::directRead(quint32 nodeNum) { return AppDatabase::directReadKey(nodeNum); }

QString AppSettingKeys::channelRead(const QString& channelKey)
{
    return AppDatabase::channelReadKey(channelKey);
}

// The message alert watcher reads this setting below the application layer, so the key is
// spelled there.
QString AppSettingKeys::nodeMuted(quint32 nodeNum) { return AlertWatcher::nodeMutedKey(nodeNum); }

QString AppSettingKeys::nodeNote(quint32 nodeNum)
{
    return u"node.note."_s + QString::number(nodeNum);
}

QString AppSettingKeys::appAccent() { return u"app.accent"_s; }
QString AppSettingKeys::appMentionColor() { return u"app.mentionColor"_s; }
QString AppSettingKeys::appOrientation() { return u"app.orientation"_s; }
QString AppSettingKeys::appTheme() { return u"app.theme"_s; }
QString AppSettingKeys::chatGlyphZipLevel() { return u"chat.glyphZipLevel"_s; }
QString AppSettingKeys::chatHiddenChannels() { return u"chat.hiddenChannels"_s; }
QString AppSettingKeys::chatRecentReactions() { return u"chat.recentReactions"_s; }
QString AppSettingKeys::chatShowImages() { return u"chat.showImages"_s; }
QString AppSettingKeys::connectionAutoConnect() { return u"connection.autoConnect"_s; }
QString AppSettingKeys::connectionAutoReconnect() { return u"connection.autoReconnect"_s; }
QString AppSettingKeys::dbNodes() { return u"db.nodes"_s; }
QString AppSettingKeys::imagesUploads() { return u"images.uploads"_s; }
QString AppSettingKeys::mapCluster() { return u"map.cluster"_s; }
QString AppSettingKeys::mapCorrection() { return u"map.correction"_s; }
QString AppSettingKeys::mapRotate() { return u"map.rotate"_s; }
QString AppSettingKeys::mapStyle() { return u"map.style"_s; }
QString AppSettingKeys::messagesFilterOffChats() { return u"messages.filter.offChats"_s; }
QString AppSettingKeys::messagesFilterOn() { return u"messages.filter.on"_s; }
QString AppSettingKeys::messagesFilterWords() { return u"messages.filter.words"_s; }
QString AppSettingKeys::messagesShowIgnored() { return u"messages.showIgnored"_s; }
QString AppSettingKeys::mirrorAddress() { return u"mirror.address"_s; }
QString AppSettingKeys::mirrorEnabled() { return u"mirror.enabled"_s; }
QString AppSettingKeys::mirrorJammerZones() { return u"mirror.jammerZones"_s; }
QString AppSettingKeys::mqttProxyLocal() { return u"mqtt.proxyLocal"_s; }
QString AppSettingKeys::nodesAreaCenter() { return u"nodes.area.center"_s; }
QString AppSettingKeys::nodesAreaEnabled() { return u"nodes.area.enabled"_s; }
QString AppSettingKeys::nodesAreaRadiusKm() { return u"nodes.area.radiusKm"_s; }
QString AppSettingKeys::nodesFilter() { return u"nodes.filter"_s; }
QString AppSettingKeys::nodesLayout() { return u"nodes.layout"_s; }
QString AppSettingKeys::notifyAsked() { return u"notify.asked"_s; }
QString AppSettingKeys::notifyDirect() { return u"notify.direct"_s; }
QString AppSettingKeys::notifyReply() { return u"notify.reply"_s; }
QString AppSettingKeys::notifyReaction() { return u"notify.reaction"_s; }
QString AppSettingKeys::notifyMention() { return u"notify.mention"_s; }
QString AppSettingKeys::notifyTraceroute() { return u"notify.traceroute"_s; }
QString AppSettingKeys::positionIntervalMin() { return u"position.intervalMin"_s; }
QString AppSettingKeys::positionShare() { return u"position.share"_s; }
QString AppSettingKeys::updateAutoCheck() { return u"update.autoCheck"_s; }
QString AppSettingKeys::updateDismissed() { return u"update.dismissed"_s; }

} // namespace korvane
