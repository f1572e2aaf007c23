#pragma once

#include "korvane_app_export.h"

#include <QString>

namespace korvane {

// The names of the application's settings: the fixed dotted keys and the builders of keys that
// carry an item (a node number in decimal, a channel key). Every reader and writer of a setting
// takes its key from here, so a key is spelled once.
class KORVANE_APP_EXPORT AppSettingKeys {
public:
    AppSettingKeys() = delete;

    // --- keys of one item

    // "dm.read." and the node number in decimal: the read marker of a direct chat, kept by each
    // node database (AppDatabase::readMark); the application database's own is the mark from
    // before, no longer written.
    static QString directRead(quint32 nodeNum);
    // "chat.read." and the channel key: the read marker of a channel chat, kept the same way.
    static QString channelRead(const QString& channelKey);
    // "node.mute." and the node number in decimal.
    static QString nodeMuted(quint32 nodeNum);
    // "node.note." and the node number in decimal.
    static QString nodeNote(quint32 nodeNum);

    // --- fixed keys, as stored

    static QString appAccent();
    static QString appMentionColor();
    static QString appOrientation();
    static QString appTheme();
    static QString chatGlyphZipLevel();
    static QString chatHiddenChannels();
    static QString chatRecentReactions();
    static QString chatShowImages();
    static QString connectionAutoConnect();
    static QString connectionAutoReconnect();
    static QString dbNodes();
    static QString imagesUploads();
    static QString mapCluster();
    static QString mapCorrection();
    static QString mapRotate();
    static QString mapStyle();
    static QString messagesFilterOffChats();
    static QString messagesFilterOn();
    static QString messagesFilterWords();
    static QString messagesShowIgnored();
    static QString mirrorAddress();
    static QString mirrorEnabled();
    static QString mirrorJammerZones();
    static QString mqttProxyLocal();
    static QString nodesAreaCenter();
    static QString nodesAreaEnabled();
    static QString nodesAreaRadiusKm();
    static QString nodesFilter();
    static QString nodesLayout();
    static QString notifyAsked();
    static QString notifyDirect();
    static QString notifyReply();
    static QString notifyReaction();
    static QString notifyMention();
    static QString notifyTraceroute();
    static QString positionIntervalMin();
    static QString positionShare();
    static QString updateAutoCheck();
    static QString updateDismissed();
};

} // namespace korvane
