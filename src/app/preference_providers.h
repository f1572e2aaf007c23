#pragma once

// The application's preferences as typed values, one provider per setting (and one family per
// node for the per-node settings). Each follows its key live, through the node database in use,
// and is rebuilt at a switch with an unchanged value, since every node database forwards settings
// to the one application database. While a key is being read, and whenever its text is missing or
// unreadable, a provider holds the key's default. Written with saveSetting (settings_access.h)
// and the keys of AppSettingKeys.

#include "app/provider.h"
#include "app/provider_family.h"
#include "core/geo/geodesy.h"
#include "core/tiles/map_style.h"
#include "data/mesh/accent.h"
#include "data/mesh/app_theme.h"
#include "data/mesh/jammer_zones.h"
#include "data/mesh/node_layout.h"
#include "data/mesh/screen_orientation.h"

#include "korvane_app_export.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvane {

// Defaults and limits of the numeric preferences.
inline constexpr double defaultAreaRadiusKm = 100;
inline constexpr int defaultPositionIntervalMin = 15;
inline constexpr int defaultGlyphZipLevel = 0;
inline constexpr int maxGlyphZipLevel = 3;

// --- appearance

// "app.theme" by name; system otherwise.
extern KORVANE_APP_EXPORT const Provider<AppTheme> appThemeProvider;
// "app.accent" by key; teal otherwise.
extern KORVANE_APP_EXPORT const Provider<Accent> accentProvider;
// "app.mentionColor": none for "off", the accent of a key, green otherwise.
extern KORVANE_APP_EXPORT const Provider<std::optional<Accent>> mentionColorProvider;
// "app.orientation" by name; auto otherwise. Kept, never applied on the desktop.
extern KORVANE_APP_EXPORT const Provider<ScreenOrientation> screenOrientationProvider;

// --- map

// "map.style" by name; auto otherwise.
extern KORVANE_APP_EXPORT const Provider<MapStyle> mapStyleProvider;
// "map.cluster": on unless "false".
extern KORVANE_APP_EXPORT const Provider<bool> mapClusterProvider;
// "map.rotate": on only if "true".
extern KORVANE_APP_EXPORT const Provider<bool> mapRotateProvider;
// "map.correction": on only if "true".
extern KORVANE_APP_EXPORT const Provider<bool> positionCorrectionProvider;

// --- far-node area

// "nodes.area.enabled": on only if "true".
extern KORVANE_APP_EXPORT const Provider<bool> areaEnabledProvider;
// "nodes.area.radiusKm": a finite real above 0; 100 otherwise.
extern KORVANE_APP_EXPORT const Provider<double> areaRadiusProvider;
// "nodes.area.center" as "lat, lon"; none otherwise.
extern KORVANE_APP_EXPORT const Provider<std::optional<GeoPoint>> areaCenterProvider;

// --- chat

// "chat.showImages": on unless "false".
extern KORVANE_APP_EXPORT const Provider<bool> showImagesProvider;
// "messages.showIgnored": on only if "true".
extern KORVANE_APP_EXPORT const Provider<bool> showIgnoredMessagesProvider;
// "messages.filter.on": on only if "true".
extern KORVANE_APP_EXPORT const Provider<bool> _messageFilterOnProvider;
// "messages.filter.offChats": the chat ids of a JSON array of texts; empty otherwise.
extern KORVANE_APP_EXPORT const Provider<QSet<QString>> messageFilterOffChatsProvider;
// "chat.recentReactions": the non-empty texts of a JSON array, newest first; empty otherwise.
extern KORVANE_APP_EXPORT const Provider<QStringList> recentReactionsProvider;
// "chat.glyphZipLevel": a whole number from 0 to 3; 0 otherwise.
extern KORVANE_APP_EXPORT const Provider<int> glyphZipLevelProvider;

// --- position sharing

// "position.share": on only if "true".
extern KORVANE_APP_EXPORT const Provider<bool> positionShareProvider;
// "position.intervalMin": whole minutes above 0; 15 otherwise.
extern KORVANE_APP_EXPORT const Provider<int> positionIntervalProvider;

// --- updates

// "update.autoCheck": on unless "false".
extern KORVANE_APP_EXPORT const Provider<bool> updateAutoCheckProvider;
// "update.dismissed": the tag of the dismissed release; none when missing or empty.
extern KORVANE_APP_EXPORT const Provider<std::optional<QString>> _updateDismissedProvider;

// --- nodes

// "nodes.layout" by NodeLayout::decode; the default layout otherwise.
extern KORVANE_APP_EXPORT const Provider<NodeLayout> nodeLayoutProvider;
// "mirror.jammerZones" by JammerZones::decode; no zones otherwise.
extern KORVANE_APP_EXPORT const Provider<JammerZones> jammerZonesProvider;
// "node.mute." and the node number: on only if "true".
extern KORVANE_APP_EXPORT const ProviderFamily<quint32, bool> nodeMutedProvider;
// "node.note." and the node number: the text; empty when missing.
extern KORVANE_APP_EXPORT const ProviderFamily<quint32, QString> nodeNoteProvider;

// "connection.autoConnect" is autoConnectProvider, with the connection helpers
// (core_providers.h).

// --- the stored texts read the same way, for screens and tests

KORVANE_APP_EXPORT double parseAreaRadius(const std::optional<QString>& stored);
KORVANE_APP_EXPORT int parsePositionInterval(const std::optional<QString>& stored);
KORVANE_APP_EXPORT int parseGlyphZipLevel(const std::optional<QString>& stored);

} // namespace korvane
