#pragma once

#include "app/provider_subscription.h"
#include "core/geo/geodesy.h"
#include "core/tiles/map_style.h"
#include "data/mesh/accent.h"
#include "data/mesh/alert_settings.h"
#include "data/mesh/app_theme.h"
#include "data/mesh/jammer_zones.h"
#include "data/mesh/node_layout.h"
#include "data/mesh/screen_orientation.h"

#include "korvane_app_export.h"

#include <QColor>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

class QJSEngine;
class QQmlEngine;

namespace korvane {

class ProviderContainer;

// The application's preferences for QML, as the singleton AppSettings of an engine the container
// is attached to: one property per preference provider, each emitting its change signal only when
// its value really changes (a write from any screen or service, never a node database switch).
// Writing a property stores the setting through saveSetting; a value a reader would not take
// back (an unknown name, a radius that is not a positive number) is not stored. Enumerations and
// accents are given by their stored names. Lives on the UI thread, no longer than its container.
class KORVANE_APP_EXPORT AppSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QString appTheme READ appTheme WRITE setAppTheme NOTIFY appThemeChanged)
    Q_PROPERTY(QString accent READ accent WRITE setAccent NOTIFY accentChanged)
    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY accentChanged)
    // "off" or an accent key; its colour is invalid for "off".
    Q_PROPERTY(
        QString mentionColor READ mentionColor WRITE setMentionColor NOTIFY mentionColorChanged)
    Q_PROPERTY(QColor mentionColorValue READ mentionColorValue NOTIFY mentionColorChanged)
    Q_PROPERTY(QString screenOrientation READ screenOrientation NOTIFY screenOrientationChanged)
    Q_PROPERTY(QString mapStyle READ mapStyle WRITE setMapStyle NOTIFY mapStyleChanged)
    Q_PROPERTY(bool mapCluster READ mapCluster WRITE setMapCluster NOTIFY mapClusterChanged)
    Q_PROPERTY(bool mapRotate READ mapRotate WRITE setMapRotate NOTIFY mapRotateChanged)
    Q_PROPERTY(bool positionCorrection READ positionCorrection WRITE setPositionCorrection NOTIFY
            positionCorrectionChanged)
    Q_PROPERTY(bool areaEnabled READ areaEnabled WRITE setAreaEnabled NOTIFY areaEnabledChanged)
    Q_PROPERTY(
        double areaRadiusKm READ areaRadiusKm WRITE setAreaRadiusKm NOTIFY areaRadiusKmChanged)
    // "lat, lon" with five decimals; empty when no centre is set.
    Q_PROPERTY(QString areaCenter READ areaCenter NOTIFY areaCenterChanged)
    Q_PROPERTY(bool showImages READ showImages WRITE setShowImages NOTIFY showImagesChanged)
    Q_PROPERTY(bool showIgnoredMessages READ showIgnoredMessages WRITE setShowIgnoredMessages NOTIFY
            showIgnoredMessagesChanged)
    Q_PROPERTY(bool messageFilterOn READ messageFilterOn WRITE setMessageFilterOn NOTIFY
            messageFilterOnChanged)
    // Sorted.
    Q_PROPERTY(QStringList messageFilterOffChats READ messageFilterOffChats NOTIFY
            messageFilterOffChatsChanged)
    Q_PROPERTY(QStringList recentReactions READ recentReactions NOTIFY recentReactionsChanged)
    Q_PROPERTY(
        int glyphZipLevel READ glyphZipLevel WRITE setGlyphZipLevel NOTIFY glyphZipLevelChanged)
    Q_PROPERTY(
        bool positionShare READ positionShare WRITE setPositionShare NOTIFY positionShareChanged)
    Q_PROPERTY(int positionIntervalMin READ positionIntervalMin WRITE setPositionIntervalMin NOTIFY
            positionIntervalMinChanged)
    Q_PROPERTY(bool autoConnect READ autoConnect WRITE setAutoConnect NOTIFY autoConnectChanged)
    Q_PROPERTY(bool updateAutoCheck READ updateAutoCheck WRITE setUpdateAutoCheck NOTIFY
            updateAutoCheckChanged)
    // Empty when nothing is dismissed.
    Q_PROPERTY(QString updateDismissed READ updateDismissed NOTIFY updateDismissedChanged)
    // Names of the node row fields the layout shows, in row order.
    Q_PROPERTY(QStringList nodeRowFields READ nodeRowFields NOTIFY nodeLayoutChanged)
    Q_PROPERTY(bool hasJammerZones READ hasJammerZones NOTIFY jammerZonesChanged)
    // The alert switches: each on unless stored "false".
    Q_PROPERTY(bool notifyDirect READ notifyDirect WRITE setNotifyDirect NOTIFY alertsChanged)
    Q_PROPERTY(bool notifyReply READ notifyReply WRITE setNotifyReply NOTIFY alertsChanged)
    Q_PROPERTY(bool notifyReaction READ notifyReaction WRITE setNotifyReaction NOTIFY alertsChanged)
    Q_PROPERTY(bool notifyMention READ notifyMention WRITE setNotifyMention NOTIFY alertsChanged)
    Q_PROPERTY(bool notifyTraceroute READ notifyTraceroute WRITE setNotifyTraceroute NOTIFY
            notifyTracerouteChanged)
    // The word filter's entries in stored order; empty when the stored text is no JSON array.
    Q_PROPERTY(QStringList messageFilterWords READ messageFilterWords WRITE setMessageFilterWords
            NOTIFY messageFilterWordsChanged)

public:
    explicit AppSettings(ProviderContainer& container, QObject* parent = nullptr);
    ~AppSettings() override;

    // QML singleton factory: the settings of the container attached to `qmlEngine`, or null when
    // none is (QML then reports the singleton as missing).
    static AppSettings* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    QString appTheme() const { return appThemeName(m_appTheme); }
    void setAppTheme(const QString& name);
    QString accent() const { return m_accent.key; }
    QColor accentColor() const { return m_accent.color; }
    void setAccent(const QString& key);
    QString mentionColor() const;
    QColor mentionColorValue() const;
    void setMentionColor(const QString& keyOrOff);
    QString screenOrientation() const { return screenOrientationName(m_screenOrientation); }
    QString mapStyle() const { return mapStyleName(m_mapStyle); }
    void setMapStyle(const QString& name);
    bool mapCluster() const { return m_mapCluster; }
    void setMapCluster(bool on);
    bool mapRotate() const { return m_mapRotate; }
    void setMapRotate(bool on);
    bool positionCorrection() const { return m_positionCorrection; }
    void setPositionCorrection(bool on);
    bool areaEnabled() const { return m_areaEnabled; }
    void setAreaEnabled(bool on);
    double areaRadiusKm() const { return m_areaRadiusKm; }
    void setAreaRadiusKm(double km);
    QString areaCenter() const;
    bool showImages() const { return m_showImages; }
    void setShowImages(bool on);
    bool showIgnoredMessages() const { return m_showIgnoredMessages; }
    void setShowIgnoredMessages(bool on);
    bool messageFilterOn() const { return m_messageFilterOn; }
    void setMessageFilterOn(bool on);
    QStringList messageFilterOffChats() const;
    QStringList recentReactions() const { return m_recentReactions; }
    int glyphZipLevel() const { return m_glyphZipLevel; }
    void setGlyphZipLevel(int level);
    bool positionShare() const { return m_positionShare; }
    void setPositionShare(bool on);
    int positionIntervalMin() const { return m_positionIntervalMin; }
    void setPositionIntervalMin(int minutes);
    bool autoConnect() const { return m_autoConnect; }
    void setAutoConnect(bool on);
    bool updateAutoCheck() const { return m_updateAutoCheck; }
    void setUpdateAutoCheck(bool on);
    QString updateDismissed() const { return m_updateDismissed.value_or(QString()); }
    QStringList nodeRowFields() const;
    bool hasJammerZones() const { return !m_jammerZones.isEmpty(); }
    bool notifyDirect() const { return m_alerts.direct; }
    void setNotifyDirect(bool on);
    bool notifyReply() const { return m_alerts.reply; }
    void setNotifyReply(bool on);
    bool notifyReaction() const { return m_alerts.reaction; }
    void setNotifyReaction(bool on);
    bool notifyMention() const { return m_alerts.mention; }
    void setNotifyMention(bool on);
    bool notifyTraceroute() const { return m_notifyTraceroute; }
    void setNotifyTraceroute(bool on);
    QStringList messageFilterWords() const { return m_messageFilterWords; }
    // Stores the list as a JSON array of texts.
    void setMessageFilterWords(const QStringList& words);
    // Stores the far-node area's centre as formatLatLon gives it; a point off the globe (or not
    // a number) is not stored. The write, finished once stored (an empty future for no write).
    QFuture<qint64> saveAreaCenter(double latitude, double longitude);
    Q_INVOKABLE void setAreaCenter(double latitude, double longitude)
    {
        saveAreaCenter(latitude, longitude);
    }

Q_SIGNALS:
    void appThemeChanged();
    void accentChanged();
    void mentionColorChanged();
    void screenOrientationChanged();
    void mapStyleChanged();
    void mapClusterChanged();
    void mapRotateChanged();
    void positionCorrectionChanged();
    void areaEnabledChanged();
    void areaRadiusKmChanged();
    void areaCenterChanged();
    void showImagesChanged();
    void showIgnoredMessagesChanged();
    void messageFilterOnChanged();
    void messageFilterOffChatsChanged();
    void recentReactionsChanged();
    void glyphZipLevelChanged();
    void positionShareChanged();
    void positionIntervalMinChanged();
    void autoConnectChanged();
    void updateAutoCheckChanged();
    void updateDismissedChanged();
    void nodeLayoutChanged();
    void jammerZonesChanged();
    void alertsChanged();
    void notifyTracerouteChanged();
    void messageFilterWordsChanged();

private:
    // Keeps `slot` equal to the provider's value and emits `signal` when it changes.
    template <class P, class T>
    void follow(const P& provider, T& slot, void (AppSettings::*signal)());
    QFuture<qint64> save(const QString& key, const QString& value);
    void saveFlag(const QString& key, bool on);

    QPointer<ProviderContainer> m_container;
    std::vector<ProviderSubscription> m_subscriptions;

    AppTheme m_appTheme = AppTheme::system;
    Accent m_accent;
    std::optional<Accent> m_mentionColor;
    ScreenOrientation m_screenOrientation = ScreenOrientation::automatic;
    MapStyle m_mapStyle = MapStyle::auto_;
    bool m_mapCluster = true;
    bool m_mapRotate = false;
    bool m_positionCorrection = false;
    bool m_areaEnabled = false;
    double m_areaRadiusKm = 0;
    std::optional<GeoPoint> m_areaCenter;
    bool m_showImages = true;
    bool m_showIgnoredMessages = false;
    bool m_messageFilterOn = false;
    QSet<QString> m_messageFilterOffChats;
    QStringList m_recentReactions;
    int m_glyphZipLevel = 0;
    bool m_positionShare = false;
    int m_positionIntervalMin = 0;
    bool m_autoConnect = true;
    bool m_updateAutoCheck = true;
    std::optional<QString> m_updateDismissed;
    NodeLayout m_nodeLayout;
    JammerZones m_jammerZones;
    AlertSettings m_alerts;
    bool m_notifyTraceroute = true;
    QStringList m_messageFilterWords;
};

} // namespace korvane
