#include "features/settings/home/settings_page_model.h"

#include "app/mirror_providers.h"
#include "app/provider_container.h"
#include "features/settings/home/settings_index.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    struct SettingsHomeRow {
        const char16_t* card; // null: the card without a title
        const char16_t* title;
        const char16_t* route; // under "/settings/"; null for an action
        const char16_t* icon;
        const char16_t* subtitle = nullptr;
        const char16_t* action = nullptr;
    };

    constexpr SettingsHomeRow settingsHomeRows[] = {
        { nullptr, u"Приложение", u"app", u"tune" },
        { nullptr, u"Данные", u"data", u"storage" },
        { nullptr, u"Фильтр сообщений", u"message-filter", u"filter_alt" },
        { nullptr, u"Зеркало", u"mirror", u"public" },
        { u"Настройка радио", u"LoRa", u"lora", u"cell_tower" },
        { u"Настройка радио", u"Каналы", u"channels", u"swap_horiz" },
        { u"Настройка радио", u"Безопасность", u"security", u"shield" },
        { u"Конфигурация устройства", u"Пользователь", u"user", u"person_outline" },
        { u"Конфигурация устройства", u"Bluetooth", u"bluetooth", u"bluetooth" },
        { u"Конфигурация устройства", u"Устройство", u"device", u"memory" },
        { u"Конфигурация устройства", u"Позиция", u"position", u"location_on" },
        { u"Конфигурация устройства", u"Питание", u"power", u"battery_charging_full" },
        { u"Конфигурация устройства", u"Сеть", u"network", u"wifi" },
        { u"Конфигурация устройства", u"Экран", u"display", u"monitor" },
        { u"Конфигурация модуля", u"MQTT", u"mqtt", u"dns" },
        { u"Конфигурация модуля", u"Последовательный порт", u"serial", u"cable" },
        { u"Конфигурация модуля", u"Внешние уведомления", u"external-notification",
            u"notifications_active" },
        { u"Конфигурация модуля", u"Сохранить и переслать", u"store-forward", u"move_to_inbox" },
        { u"Конфигурация модуля", u"Тест дальности", u"range-test", u"social_distance" },
        { u"Конфигурация модуля", u"Телеметрия", u"telemetry", u"query_stats" },
        { u"Конфигурация модуля", u"Сохраненные сообщения", u"canned-messages", u"quickreply" },
        { u"Конфигурация модуля", u"Звук", u"audio", u"equalizer" },
        { u"Конфигурация модуля", u"Удаленное оборудование", u"remote-hardware",
            u"settings_input_component" },
        { u"Конфигурация модуля", u"Информация о соседях", u"neighbor-info", u"hub" },
        { u"Конфигурация модуля", u"Окружающее освещение", u"ambient-lighting", u"lightbulb" },
        { u"Конфигурация модуля", u"Датчик обнаружения", u"detection-sensor", u"sensors" },
        { u"Конфигурация модуля", u"Счетчик прохожих", u"pax-counter", u"directions_walk" },
        { u"Конфигурация модуля", u"TAK", u"tak", u"military_tech" },
        { u"Конфигурация модуля", u"Управление движением", u"traffic-management", u"traffic" },
        { u"Обслуживание", u"Администрирование", u"admin", u"admin_panel_settings" },
        { u"Обслуживание", u"Резервная копия и восстановление", u"backup",
            u"settings_backup_restore" },
        { u"Поддержка", u"Отправить отчёт разработчику", u"report", u"bug_report",
            u"Журнал и сведения о приложении и ноде" },
        { u"Поддержка", u"Аппаратные id ноды", nullptr, u"memory",
            u"MAC и device_id подключённой ноды", u"hardwareIds" },
    };

    QString settingsHomeText(const char16_t* text)
    {
        return text ? QString::fromUtf16(text) : QString();
    }

    QVariantList buildSettingsHomeCards()
    {
        QVariantList cards;
        QString cardTitle;
        QVariantList rows;
        bool first = true;
        for (const SettingsHomeRow& row : settingsHomeRows) {
            const QString title = settingsHomeText(row.card);
            if (!first && title != cardTitle) {
                cards << QVariantMap { { u"title"_s, cardTitle }, { u"rows"_s, rows } };
                rows.clear();
            }
            first = false;
            cardTitle = title;
            const QString route = settingsHomeText(row.route);
            rows << QVariantMap {
                { u"title"_s, QString::fromUtf16(row.title) },
                { u"subtitle"_s, settingsHomeText(row.subtitle) },
                { u"icon"_s, QString::fromUtf16(row.icon) },
                { u"location"_s, route.isEmpty() ? QString() : u"/settings/"_s + route },
                { u"action"_s, settingsHomeText(row.action) },
                { u"mirror"_s, route == u"mirror" },
            };
        }
        cards << QVariantMap { { u"title"_s, cardTitle }, { u"rows"_s, rows } };
        return cards;
    }

} // namespace

SettingsPageModel::SettingsPageModel(QObject* parent)
    : QObject(parent)
    , m_mirrorText(mirrorTrailing(std::nullopt))
{
}

SettingsPageModel::SettingsPageModel(ProviderContainer& container, QObject* parent)
    : SettingsPageModel(parent)
{
    attach(container);
}

SettingsPageModel::~SettingsPageModel() = default;

void SettingsPageModel::componentComplete()
{
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void SettingsPageModel::attach(ProviderContainer& container)
{
    m_container = &container;
    m_mirrorSubscription = container.listen(
        mirrorConfigProvider,
        [this](const AsyncValue<MirrorConfig>& config) {
            setMirrorText(mirrorTrailing(config.maybeValue()));
        },
        true);
}

void SettingsPageModel::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged();

    const QString trimmed = query.trimmed();
    const bool searching = !trimmed.isEmpty();
    const bool wasNothing = nothingFound();
    const int before = m_results.count();
    m_results.setEntries(searching ? searchSettings(settingsIndex(), trimmed)
                                   : QList<SettingsEntry>());
    if (searching != m_searching) {
        m_searching = searching;
        Q_EMIT searchingChanged();
    }
    if (wasNothing != nothingFound() || before != m_results.count())
        Q_EMIT resultsChanged();
}

QVariantList SettingsPageModel::cards()
{
    static const QVariantList made = buildSettingsHomeCards();
    return made;
}

QString SettingsPageModel::mirrorTrailing(const std::optional<MirrorConfig>& config)
{
    if (!config || !config->enabled)
        return u"выкл."_s;
    const std::optional<QUrl> base = normalizeMirrorUrl(config->address);
    return base ? base->host() : QString();
}

void SettingsPageModel::setMirrorText(const QString& text)
{
    if (text == m_mirrorText)
        return;
    m_mirrorText = text;
    Q_EMIT mirrorTextChanged();
}

} // namespace korvane
