/*
 * Mirrors the preference providers into member fields that QML reads, and turns property writes
 * into stored settings. A setter only checks its argument and stores text under a key from
 * AppSettingKeys; it leaves the field behind its getter alone. The field changes, and its signal
 * fires, when the listener on the matching provider receives a different value. The listeners
 * write straight into this object's fields, so the subscriptions must end before those fields do.
 */
#include "app/app_settings.h"

#include "app/app_setting_keys.h"
#include "app/chat_providers.h"
#include "app/core_providers.h"
#include "app/preference_providers.h"
#include "app/provider_container.h"
#include "app/service_providers.h"
#include "app/settings_access.h"
#include "data/mesh/message_filter.h"
#include "data/mesh/string_list.h"

#include <QQmlEngine>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace korvane {

AppSettings::AppSettings(ProviderContainer& container, QObject* parent)
    : QObject(parent)
    , m_container(&container)
{
    follow(appThemeProvider, m_appTheme, &AppSettings::appThemeChanged);
    follow(accentProvider, m_accent, &AppSettings::accentChanged);
    follow(mentionColorProvider, m_mentionColor, &AppSettings::mentionColorChanged);
    follow(screenOrientationProvider, m_screenOrientation, &AppSettings::screenOrientationChanged);
    follow(mapStyleProvider, m_mapStyle, &AppSettings::mapStyleChanged);
    follow(mapClusterProvider, m_mapCluster, &AppSettings::mapClusterChanged);
    follow(mapRotateProvider, m_mapRotate, &AppSettings::mapRotateChanged);
    follow(
        positionCorrectionProvider, m_positionCorrection, &AppSettings::positionCorrectionChanged);
    follow(areaEnabledProvider, m_areaEnabled, &AppSettings::areaEnabledChanged);
    follow(areaRadiusProvider, m_areaRadiusKm, &AppSettings::areaRadiusKmChanged);
    follow(areaCenterProvider, m_areaCenter, &AppSettings::areaCenterChanged);
    follow(showImagesProvider, m_showImages, &AppSettings::showImagesChanged);
    follow(showIgnoredMessagesProvider, m_showIgnoredMessages,
        &AppSettings::showIgnoredMessagesChanged);
    follow(_messageFilterOnProvider, m_messageFilterOn, &AppSettings::messageFilterOnChanged);
    follow(messageFilterOffChatsProvider, m_messageFilterOffChats,
        &AppSettings::messageFilterOffChatsChanged);
    follow(recentReactionsProvider, m_recentReactions, &AppSettings::recentReactionsChanged);
    follow(glyphZipLevelProvider, m_glyphZipLevel, &AppSettings::glyphZipLevelChanged);
    follow(positionShareProvider, m_positionShare, &AppSettings::positionShareChanged);
    follow(
        positionIntervalProvider, m_positionIntervalMin, &AppSettings::positionIntervalMinChanged);
    follow(autoConnectProvider, m_autoConnect, &AppSettings::autoConnectChanged);
    follow(updateAutoCheckProvider, m_updateAutoCheck, &AppSettings::updateAutoCheckChanged);
    follow(_updateDismissedProvider, m_updateDismissed, &AppSettings::updateDismissedChanged);
    follow(nodeLayoutProvider, m_nodeLayout, &AppSettings::nodeLayoutChanged);
    follow(jammerZonesProvider, m_jammerZones, &AppSettings::jammerZonesChanged);
    // The four switches held in m_alerts share one signal, so a change to any of them makes QML
    // read all four again.
    follow(alertSettingsProvider, m_alerts, &AppSettings::alertsChanged);
    follow(notifyTracerouteProvider, m_notifyTraceroute, &AppSettings::notifyTracerouteChanged);
    // Not done through follow(), because the field keeps only the filter's words and not the whole
    // MessageFilter. The comparison is on the words too, so a filter that differs in anything else
    // emits nothing.
    m_subscriptions.push_back(m_container->listen(
        messageFilterProvider,
        [this](const MessageFilter& filter) {
            if (m_messageFilterWords == filter.words())
                return;
            m_messageFilterWords = filter.words();
            Q_EMIT messageFilterWordsChanged();
        },
        true));
}

// Members are destroyed in reverse order of declaration, and m_subscriptions is declared ahead of
// the mirrored fields, so without an explicit clear the subscriptions would outlive the fields.
AppSettings::~AppSettings()
{
    // Before the values the listeners write to.
    m_subscriptions.clear();
}

AppSettings* AppSettings::create(QQmlEngine* qmlEngine, QJSEngine*)
{
    ProviderContainer* container = ProviderContainer::attachedTo(qmlEngine);
    // Created without a parent: the QML engine takes ownership of the object a singleton factory
    // returns.
    return container ? new AppSettings(*container) : nullptr;
}

// The listener holds `slot` by reference, so it must be a field of this object, not a local of the
// caller. T needs operator== for the change test.
template <class P, class T>
void AppSettings::follow(const P& provider, T& slot, void (AppSettings::*signal)())
{
    m_subscriptions.push_back(m_container->listen(
        provider,
        [this, &slot, signal](const T& value) {
            if (slot == value)
                return;
            // Assigned before the signal, so a binding that reads the getter while handling it
            // sees the new value.
            slot = value;
            Q_EMIT(this->*signal)();
        },
        true));
}

// The QPointer turns null once the container is destroyed, while isDisposed() covers one that
// still exists but has been shut down. In both cases the write is dropped and a
// default-constructed future comes back.
QFuture<qint64> AppSettings::save(const QString& key, const QString& value)
{
    if (m_container && !m_container->isDisposed())
        return saveSetting(*m_container, key, value);
    return {};
}

void AppSettings::saveFlag(const QString& key, bool on) { save(key, on ? u"true"_s : u"false"_s); }

void AppSettings::setAppTheme(const QString& name)
{
    // The name is parsed and turned back into text: one that parses to a theme with another name
    // does not match itself and is not stored.
    if (appThemeName(parseAppTheme(name)) == name)
        save(AppSettingKeys::appTheme(), name);
}

void AppSettings::setAccent(const QString& key)
{
    if (Accent::byKey(key))
        save(AppSettingKeys::appAccent(), key);
}

QString AppSettings::mentionColor() const
{
    return m_mentionColor ? m_mentionColor->key : u"off"_s;
}

QColor AppSettings::mentionColorValue() const
{
    return m_mentionColor ? m_mentionColor->color : QColor();
}

void AppSettings::setMentionColor(const QString& keyOrOff)
{
    // The word mentionColor() returns for no accent is accepted beside the accent keys, so
    // whatever the getter gives can be written back.
    if (keyOrOff == u"off"_s || Accent::byKey(keyOrOff))
        save(AppSettingKeys::appMentionColor(), keyOrOff);
}

void AppSettings::setMapStyle(const QString& name)
{
    if (mapStyleName(parseMapStyle(name)) == name)
        save(AppSettingKeys::mapStyle(), name);
}

void AppSettings::setMapCluster(bool on) { saveFlag(AppSettingKeys::mapCluster(), on); }

void AppSettings::setMapRotate(bool on) { saveFlag(AppSettingKeys::mapRotate(), on); }

void AppSettings::setPositionCorrection(bool on) { saveFlag(AppSettingKeys::mapCorrection(), on); }

void AppSettings::setAreaEnabled(bool on) { saveFlag(AppSettingKeys::nodesAreaEnabled(), on); }

// Infinity would pass the test for a positive number, hence isfinite. Seventeen significant digits
// let any double read back exactly: 25 is stored as "25", 0.1 as "0.10000000000000001".
void AppSettings::setAreaRadiusKm(double km)
{
    // The screen offers whole kilometres; a fraction is stored as the reader would take it.
    if (std::isfinite(km) && km > 0)
        save(AppSettingKeys::nodesAreaRadiusKm(), QString::number(km, 'g', 17));
}

QString AppSettings::areaCenter() const
{
    return m_areaCenter ? formatLatLon(*m_areaCenter) : QString();
}

void AppSettings::setShowImages(bool on) { saveFlag(AppSettingKeys::chatShowImages(), on); }

void AppSettings::setShowIgnoredMessages(bool on)
{
    saveFlag(AppSettingKeys::messagesShowIgnored(), on);
}

void AppSettings::setMessageFilterOn(bool on) { saveFlag(AppSettingKeys::messagesFilterOn(), on); }

QStringList AppSettings::messageFilterOffChats() const
{
    QStringList ids(m_messageFilterOffChats.begin(), m_messageFilterOffChats.end());
    // A QSet iterates in no defined order, so sorting keeps the list the same between reads of an
    // equal set.
    std::sort(ids.begin(), ids.end());
    return ids;
}

void AppSettings::setGlyphZipLevel(int level)
{
    // Both ends are valid levels; a value outside them is ignored, not clamped.
    if (level >= 0 && level <= maxGlyphZipLevel)
        save(AppSettingKeys::chatGlyphZipLevel(), QString::number(level));
}

void AppSettings::setPositionShare(bool on) { saveFlag(AppSettingKeys::positionShare(), on); }

void AppSettings::setPositionIntervalMin(int minutes)
{
    // Zero is refused, although the field itself holds 0 until the provider delivers a value.
    if (minutes > 0)
        save(AppSettingKeys::positionIntervalMin(), QString::number(minutes));
}

void AppSettings::setAutoConnect(bool on) { saveFlag(AppSettingKeys::connectionAutoConnect(), on); }

void AppSettings::setUpdateAutoCheck(bool on) { saveFlag(AppSettingKeys::updateAutoCheck(), on); }

// Each alert switch is stored under its own key, yet the first four are read back together through
// alertSettingsProvider.
void AppSettings::setNotifyDirect(bool on) { saveFlag(AppSettingKeys::notifyDirect(), on); }

void AppSettings::setNotifyReply(bool on) { saveFlag(AppSettingKeys::notifyReply(), on); }

void AppSettings::setNotifyReaction(bool on) { saveFlag(AppSettingKeys::notifyReaction(), on); }

void AppSettings::setNotifyMention(bool on) { saveFlag(AppSettingKeys::notifyMention(), on); }

void AppSettings::setNotifyTraceroute(bool on) { saveFlag(AppSettingKeys::notifyTraceroute(), on); }

void AppSettings::setMessageFilterWords(const QStringList& words)
{
    save(AppSettingKeys::messagesFilterWords(), encodeStringList(words));
}

// The finite test is needed because NaN compares false with both limits and would slip through.
// The limits themselves are accepted: latitude 90 is stored, 90.1 gives an empty future.
QFuture<qint64> AppSettings::saveAreaCenter(double latitude, double longitude)
{
    // What parseLatLon would not read back is never stored.
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || std::abs(latitude) > 90
        || std::abs(longitude) > 180)
        return {};
    return save(AppSettingKeys::nodesAreaCenter(), formatLatLon({ latitude, longitude }));
}

QStringList AppSettings::nodeRowFields() const
{
    QStringList names;
    // The qualifier picks the free function; unqualified, the name would find this method. That
    // function sets the order of the names, and the layout only decides which of them appear.
    for (const NodeRowField field : korvane::nodeRowFields())
        if (m_nodeLayout.shows(field))
            names << nodeRowFieldName(field);
    return names;
}

} // namespace korvane
