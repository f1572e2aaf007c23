#include "app/preference_providers.h"

#include "app/app_setting_keys.h"
#include "app/provider_container.h"
#include "app/settings_access.h"
#include "data/mesh/recent_reactions.h"
#include "data/mesh/string_list.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // A provider over one key with one reader.
    template <class T, class Parse>
    typename Provider<T>::Build follow(QString (*key)(), Parse parse)
    {
        return [key, parse](ProviderRef<T>& ref) { return settingValue(ref, key(), parse); };
    }

    QSet<QString> parseChatIdSet(const std::optional<QString>& stored)
    {
        const QStringList ids = decodeStringList(stored);
        return QSet<QString>(ids.begin(), ids.end());
    }

} // namespace

double parseAreaRadius(const std::optional<QString>& stored)
{
    return settingPositiveReal(stored).value_or(defaultAreaRadiusKm);
}

int parsePositionInterval(const std::optional<QString>& stored)
{
    return settingWholeNumber(stored, 1, std::numeric_limits<int>::max())
        .value_or(defaultPositionIntervalMin);
}

int parseGlyphZipLevel(const std::optional<QString>& stored)
{
    return settingWholeNumber(stored, 0, maxGlyphZipLevel).value_or(defaultGlyphZipLevel);
}

const Provider<AppTheme> appThemeProvider(
    "appTheme", follow<AppTheme>(&AppSettingKeys::appTheme, parseAppTheme));
const Provider<Accent> accentProvider(
    "accent", follow<Accent>(&AppSettingKeys::appAccent, parseAccent));
const Provider<std::optional<Accent>> mentionColorProvider("mentionColor",
    follow<std::optional<Accent>>(&AppSettingKeys::appMentionColor, parseMentionColor));
const Provider<ScreenOrientation> screenOrientationProvider("screenOrientation",
    follow<ScreenOrientation>(&AppSettingKeys::appOrientation, parseScreenOrientation));

const Provider<MapStyle> mapStyleProvider(
    "mapStyle", follow<MapStyle>(&AppSettingKeys::mapStyle, parseMapStyle));
const Provider<bool> mapClusterProvider(
    "mapCluster", follow<bool>(&AppSettingKeys::mapCluster, settingOnUnlessFalse));
const Provider<bool> mapRotateProvider(
    "mapRotate", follow<bool>(&AppSettingKeys::mapRotate, settingOnOnlyIfTrue));
const Provider<bool> positionCorrectionProvider(
    "positionCorrection", follow<bool>(&AppSettingKeys::mapCorrection, settingOnOnlyIfTrue));

const Provider<bool> areaEnabledProvider(
    "areaEnabled", follow<bool>(&AppSettingKeys::nodesAreaEnabled, settingOnOnlyIfTrue));
const Provider<double> areaRadiusProvider(
    "areaRadius", follow<double>(&AppSettingKeys::nodesAreaRadiusKm, parseAreaRadius));
const Provider<std::optional<GeoPoint>> areaCenterProvider(
    "areaCenter", follow<std::optional<GeoPoint>>(&AppSettingKeys::nodesAreaCenter, parseLatLon));

const Provider<bool> showImagesProvider(
    "showImages", follow<bool>(&AppSettingKeys::chatShowImages, settingOnUnlessFalse));
const Provider<bool> showIgnoredMessagesProvider(
    "showIgnoredMessages", follow<bool>(&AppSettingKeys::messagesShowIgnored, settingOnOnlyIfTrue));
const Provider<bool> _messageFilterOnProvider(
    "messageFilterOn", follow<bool>(&AppSettingKeys::messagesFilterOn, settingOnOnlyIfTrue));
const Provider<QSet<QString>> messageFilterOffChatsProvider("messageFilterOffChats",
    follow<QSet<QString>>(&AppSettingKeys::messagesFilterOffChats, parseChatIdSet));
const Provider<QStringList> recentReactionsProvider("recentReactions",
    follow<QStringList>(&AppSettingKeys::chatRecentReactions, parseRecentReactions));
const Provider<int> glyphZipLevelProvider(
    "glyphZipLevel", follow<int>(&AppSettingKeys::chatGlyphZipLevel, parseGlyphZipLevel));

const Provider<bool> positionShareProvider(
    "positionShare", follow<bool>(&AppSettingKeys::positionShare, settingOnOnlyIfTrue));
const Provider<int> positionIntervalProvider(
    "positionInterval", follow<int>(&AppSettingKeys::positionIntervalMin, parsePositionInterval));

const Provider<bool> updateAutoCheckProvider(
    "updateAutoCheck", follow<bool>(&AppSettingKeys::updateAutoCheck, settingOnUnlessFalse));
const Provider<std::optional<QString>> _updateDismissedProvider("updateDismissed",
    follow<std::optional<QString>>(&AppSettingKeys::updateDismissed, settingText));

const Provider<NodeLayout> nodeLayoutProvider(
    "nodeLayout", follow<NodeLayout>(&AppSettingKeys::nodesLayout, &NodeLayout::decode));
const Provider<JammerZones> jammerZonesProvider(
    "jammerZones", follow<JammerZones>(&AppSettingKeys::mirrorJammerZones, &JammerZones::decode));

const ProviderFamily<quint32, bool> nodeMutedProvider(
    "nodeMuted", [](ProviderRef<bool>& ref, const quint32& nodeNum) {
        return settingValue(ref, AppSettingKeys::nodeMuted(nodeNum), settingOnOnlyIfTrue);
    });
const ProviderFamily<quint32, QString> nodeNoteProvider(
    "nodeNote", [](ProviderRef<QString>& ref, const quint32& nodeNum) {
        return settingValue(ref, AppSettingKeys::nodeNote(nodeNum),
            [](const std::optional<QString>& stored) { return stored.value_or(QString()); });
    });

} // namespace korvane
