#include "features/settings/prefs/app_settings_page_model.h"

#include "app/app_setting_keys.h"
#include "app/config_providers.h"
#include "app/core_providers.h"
#include "app/local_notifier.h"
#include "app/network_image_providers.h"
#include "app/preference_providers.h"
#include "app/provider_container.h"
#include "app/service_providers.h"
#include "app/settings_access.h"
#include "core/async/when_finished.h"
#include "core/common/number_text.h"
#include "core/geo/geodesy.h"
#include "core/geo/links.h"
#include "core/tiles/tile_cache_files.h"
#include "core/tiles/tile_fetcher.h"
#include "data/database/nodes_table.h"
#include "data/mesh/accent.h"
#include "data/mesh/app_theme.h"
#include "data/mesh/last_heard_text.h"
#include "data/mesh/position_service.h"
#include "ui/map/map_tile_layer.h"

#include <QCoroTask>
#include <QVariantMap>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    constexpr std::array appPrefsIntervals { 5, 15, 30, 60 };

    QString appPrefsNotifyKey(const QString& which)
    {
        if (which == u"direct"_s)
            return AppSettingKeys::notifyDirect();
        if (which == u"reply"_s)
            return AppSettingKeys::notifyReply();
        if (which == u"reaction"_s)
            return AppSettingKeys::notifyReaction();
        if (which == u"mention"_s)
            return AppSettingKeys::notifyMention();
        if (which == u"traceroute"_s)
            return AppSettingKeys::notifyTraceroute();
        return {};
    }

} // namespace

AppSettingsPageModel::AppSettingsPageModel(QObject* parent)
    : QObject(parent)
{
}

AppSettingsPageModel::AppSettingsPageModel(ProviderContainer& container, QObject* parent)
    : QObject(parent)
{
    attach(container);
    measureCache();
}

AppSettingsPageModel::~AppSettingsPageModel() { QObject::disconnect(m_serviceConnection); }

void AppSettingsPageModel::componentComplete()
{
    if (!m_container) {
        if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
            attach(*container);
    }
    measureCache();
}

void AppSettingsPageModel::attach(ProviderContainer& container)
{
    if (container.isDisposed())
        return;
    m_container = &container;
    m_ownNodeSubscription = container.listen(
        ownNodeProvider,
        [this](const AsyncValue<std::optional<Node>>& own) {
            const std::optional<Node> node = own.valueOr(std::nullopt);
            const QString name = node ? node->shortName() : QString();
            if (name == m_shortName)
                return;
            m_shortName = name;
            Q_EMIT ownNodeChanged();
        },
        true);
    m_hostsSubscription = container.listen(
        imageHostsProvider,
        [this](const ImageHosts& hosts) {
            m_serviceHost = hosts.serviceHost;
            m_projectHost = hosts.projectHost;
            Q_EMIT imageHostsChanged();
        },
        true);
    m_radiusSubscription = container.listen(
        areaRadiusProvider,
        [this](const double& km) {
            if (km == m_radiusKm && m_radiusRevision > 0)
                return;
            m_radiusKm = km;
            ++m_radiusRevision;
            Q_EMIT radiusChanged();
        },
        true);
    m_centreSubscription = container.listen(
        areaCenterProvider,
        [this](const std::optional<GeoPoint>& centre) {
            const QString text = centre ? formatLatLon(*centre) : QString();
            if (text == m_centre)
                return;
            m_centre = text;
            Q_EMIT centreChanged();
        },
        true);
    m_serviceSubscription = container.listen(
        positionServiceProvider,
        [this](const std::shared_ptr<PositionService>& service) { followService(service); }, true);
}

bool AppSettingsPageModel::usable() const { return m_container && !m_container->isDisposed(); }

void AppSettingsPageModel::followService(const std::shared_ptr<PositionService>& service)
{
    QObject::disconnect(m_serviceConnection);
    m_service = service;
    if (m_service) {
        m_serviceConnection = connect(m_service.get(), &PositionService::changed, this,
            &AppSettingsPageModel::shareStatusChanged);
    }
    Q_EMIT shareStatusChanged();
}

QVariantList AppSettingsPageModel::themes() const
{
    static const std::array<std::pair<AppTheme, QString>, 4> labels { {
        { AppTheme::system, u"Система"_s },
        { AppTheme::light, u"Светлая"_s },
        { AppTheme::dark, u"Тёмная"_s },
        { AppTheme::black, u"Чёрная"_s },
    } };
    QVariantList list;
    for (const auto& [theme, label] : labels)
        list << QVariantMap { { u"value"_s, appThemeName(theme) }, { u"label"_s, label } };
    return list;
}

QVariantList AppSettingsPageModel::accents() const
{
    QVariantList list;
    for (const Accent& accent : Accent::all()) {
        list << QVariantMap { { u"key"_s, accent.key }, { u"title"_s, accent.title },
            { u"color"_s, accent.color } };
    }
    return list;
}

QVariantList AppSettingsPageModel::intervals() const
{
    QVariantList list;
    for (const int minutes : appPrefsIntervals)
        list << minutes;
    return list;
}

QString AppSettingsPageModel::mentionSubtitle() const
{
    return m_shortName.isEmpty() ? u"Короткое имя своей ноды в тексте канала"_s
                                 : u"«"_s + m_shortName + u"» в тексте канала"_s;
}

QString AppSettingsPageModel::imagesSubtitle() const
{
    QStringList hosts;
    for (const QString& host : { m_serviceHost, m_projectHost }) {
        if (!host.isEmpty())
            hosts << host;
    }
    if (hosts.isEmpty())
        return u"Превью ссылок прямо в ленте"_s;
    return u"Превью ссылок "_s + hosts.join(u" и "_s) + u" прямо в ленте"_s;
}

QString AppSettingsPageModel::radiusText() const { return formatDecimal(m_radiusKm, 0, u'.'); }

QString AppSettingsPageModel::centreText() const
{
    return m_centre.isEmpty() ? u"не задан — фильтр не работает"_s : m_centre;
}

QString AppSettingsPageModel::cacheText() const
{
    const QString size = m_cacheBytes ? formatBytes(*m_cacheBytes) : u"…"_s;
    return u"Просмотренные тайлы, работают без сети. Занято "_s + size + u" из "_s
        + formatBytes(tileCacheLimit) + u"."_s;
}

TileFetcher* AppSettingsPageModel::fetcher() const
{
    return m_fetcher ? m_fetcher.data() : MapTileLayer::defaultFetcher();
}

QObject* AppSettingsPageModel::fetcherObject() const { return m_fetcher; }

void AppSettingsPageModel::setFetcherObject(QObject* fetcher)
{
    auto* typed = qobject_cast<TileFetcher*>(fetcher);
    if (typed == m_fetcher)
        return;
    m_fetcher = typed;
    Q_EMIT fetcherChanged();
    measureCache();
}

QString AppSettingsPageModel::shareStatusOf(const PositionService* service, const QDateTime& now)
{
    if (!service)
        return u"Ждём подключения к ноде"_s;
    switch (service->status()) {
    case PositionShareStatus::waiting:
        return u"Ждём координаты"_s;
    case PositionShareStatus::active:
        return u"Передано "_s
            + (service->lastSentAt() ? lastHeardText(*service->lastSentAt(), now) : QString());
    case PositionShareStatus::noPermission:
        return u"Нет доступа к геолокации — разрешите в настройках системы"_s;
    case PositionShareStatus::serviceOff:
        return u"Геолокация выключена в системе"_s;
    case PositionShareStatus::error:
        return u"Ошибка: "_s + service->error().value_or(QString());
    }
    return {};
}

QString AppSettingsPageModel::shareStatusText() const
{
    const Clock* clock = usable() ? m_container->read(timeSourceProvider) : nullptr;
    return shareStatusOf(m_service.get(), clock ? clock->now() : Clock::system().now());
}

void AppSettingsPageModel::setNotify(const QString& which, bool on)
{
    const QString key = appPrefsNotifyKey(which);
    if (key.isEmpty() || !usable())
        return;
    saveSetting(*m_container, key, on ? u"true"_s : u"false"_s);
    if (!on)
        return;
    // Asked at every switch-on; the answer changes nothing here.
    if (const std::shared_ptr<LocalNotifier> notifier = m_container->read(localNotifierProvider))
        QCoro::connect(notifier->requestPermission(), notifier.get(), [](bool) {});
}

std::optional<quint64> AppSettingsPageModel::parseRadius(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const quint64 value = text.toULongLong(&ok, 10);
    if (!ok || value == 0)
        return std::nullopt;
    return value;
}

bool AppSettingsPageModel::submitRadius(const QString& text)
{
    const std::optional<quint64> km = parseRadius(text);
    if (!km || !usable())
        return false;
    saveSetting(*m_container, AppSettingKeys::nodesAreaRadiusKm(), QString::number(*km));
    return true;
}

void AppSettingsPageModel::measureCache()
{
    TileFetcher* tiles = fetcher();
    if (!tiles)
        return;
    const quint64 generation = ++m_cacheGeneration;
    whenFinished(tiles->cacheSize(), this, [this, generation](const QFuture<qint64>& done) {
        if (generation != m_cacheGeneration || done.resultCount() == 0)
            return;
        m_cacheBytes = done.result();
        Q_EMIT cacheChanged();
    });
}

void AppSettingsPageModel::clearCache()
{
    TileFetcher* tiles = fetcher();
    if (!tiles || !canClearCache())
        return;
    m_clearing = true;
    ++m_cacheGeneration;
    Q_EMIT cacheChanged();
    whenFinished(tiles->clearCache(), this, [this](const QFuture<bool>&) {
        m_clearing = false;
        measureCache();
        Q_EMIT cacheChanged();
    });
}

} // namespace korvane
