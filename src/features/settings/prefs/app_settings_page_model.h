#pragma once

#include "app/provider_subscription.h"

#include "korvane_app_export.h"

#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace korvane {

class PositionService;
class ProviderContainer;
class TileFetcher;

// The view model of the application preferences page: what the page shows beyond the plain
// settings of AppSettings (which its switches, swatches, segments and chips bind to and write):
// the accent and theme choices, the subtitles built from the own node and the image hosts, the
// radius field's text and its parsing, the centre row, the notification switches with their
// permission request, the map tile cache's size and clearing, and the position sharing status.
//
// The tile cache is measured and cleared through a TileFetcher (the maps' shared one unless
// another is set) on its disk thread, so the page never walks the folder itself; the caches open
// again on the map's next fetch. The cache is measured when the page opens and after each
// clearing, not while it changes under a shown page. Made by QML (the container is found through
// the engine) or by C++ with a container. UI thread.
class KORVANE_APP_EXPORT AppSettingsPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // {value, label} of the four themes, in segment order.
    Q_PROPERTY(QVariantList themes READ themes CONSTANT)
    // {key, title, color} of the seven accents, in swatch order.
    Q_PROPERTY(QVariantList accents READ accents CONSTANT)
    // The interval chips' minutes.
    Q_PROPERTY(QVariantList intervals READ intervals CONSTANT)
    Q_PROPERTY(QString mentionSubtitle READ mentionSubtitle NOTIFY ownNodeChanged)
    Q_PROPERTY(QString imagesSubtitle READ imagesSubtitle NOTIFY imageHostsChanged)
    // The stored radius rounded to whole kilometres (100 while unset or unreadable).
    Q_PROPERTY(QString radiusText READ radiusText NOTIFY radiusChanged)
    // Raised at every change of the stored radius: the field is made anew then.
    Q_PROPERTY(int radiusRevision READ radiusRevision NOTIFY radiusChanged)
    Q_PROPERTY(QString centreText READ centreText NOTIFY centreChanged)
    Q_PROPERTY(bool cacheMeasured READ isCacheMeasured NOTIFY cacheChanged)
    Q_PROPERTY(QString cacheText READ cacheText NOTIFY cacheChanged)
    Q_PROPERTY(bool canClearCache READ canClearCache NOTIFY cacheChanged)
    // The fetcher whose cache the page measures and clears; the maps' shared one unless set.
    Q_PROPERTY(QObject* fetcher READ fetcherObject WRITE setFetcherObject NOTIFY fetcherChanged)
    Q_PROPERTY(QString shareStatusText READ shareStatusText NOTIFY shareStatusChanged)

public:
    explicit AppSettingsPageModel(QObject* parent = nullptr);
    explicit AppSettingsPageModel(ProviderContainer& container, QObject* parent = nullptr);
    ~AppSettingsPageModel() override;

    void classBegin() override { }
    void componentComplete() override;

    // The radius a submitted field stores: a whole decimal number above 0 that fits 64 bits
    // (leading zeros allowed, "007" is 7); none for anything else, signs and blanks included.
    static std::optional<quint64> parseRadius(const QString& text);
    // The status row's text for a position service; null for none.
    static QString shareStatusOf(const PositionService* service, const QDateTime& now);

    QVariantList themes() const;
    QVariantList accents() const;
    QVariantList intervals() const;
    QString mentionSubtitle() const;
    QString imagesSubtitle() const;
    QString radiusText() const;
    int radiusRevision() const { return m_radiusRevision; }
    QString centreText() const;
    bool isCacheMeasured() const { return m_cacheBytes.has_value(); }
    QString cacheText() const;
    bool canClearCache() const { return m_cacheBytes.value_or(0) > 0 && !m_clearing; }
    QObject* fetcherObject() const;
    void setFetcherObject(QObject* fetcher);
    QString shareStatusText() const;

    // A notification switch was toggled: `which` is "direct", "reply", "reaction", "mention" or
    // "traceroute". Stores the flag; switching on then asks for the notification permission
    // (not awaited, the answer unused).
    Q_INVOKABLE void setNotify(const QString& which, bool on);
    // The radius field was submitted: stores the radius when the text is one; true when stored.
    Q_INVOKABLE bool submitRadius(const QString& text);
    Q_INVOKABLE void measureCache();
    Q_INVOKABLE void clearCache();

Q_SIGNALS:
    void ownNodeChanged();
    void imageHostsChanged();
    void radiusChanged();
    void centreChanged();
    void cacheChanged();
    void fetcherChanged();
    void shareStatusChanged();

private:
    void attach(ProviderContainer& container);
    bool usable() const;
    TileFetcher* fetcher() const;
    void followService(const std::shared_ptr<PositionService>& service);

    QPointer<ProviderContainer> m_container;
    ProviderSubscription m_ownNodeSubscription;
    ProviderSubscription m_hostsSubscription;
    ProviderSubscription m_radiusSubscription;
    ProviderSubscription m_centreSubscription;
    ProviderSubscription m_serviceSubscription;
    QString m_shortName;
    QString m_serviceHost;
    QString m_projectHost;
    double m_radiusKm = 100;
    int m_radiusRevision = 0;
    QString m_centre;
    QPointer<TileFetcher> m_fetcher;
    std::optional<qint64> m_cacheBytes;
    bool m_clearing = false;
    // Raised by every measurement and clearing, so that only the newest one's answer shows.
    quint64 m_cacheGeneration = 0;
    std::shared_ptr<PositionService> m_service;
    QMetaObject::Connection m_serviceConnection;
};

} // namespace korvane
