#include "features/settings/home/settings_index.h"

#include "data/settings/field_spec.h"
#include "data/settings/section_entry.h"
#include "features/settings/section/config_section_spec.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    struct SettingsIndexPage {
        const char16_t* title;
        const char16_t* route;
    };

    constexpr SettingsIndexPage settingsIndexPages[] = {
        { u"Приложение", u"app" },
        { u"Данные", u"data" },
        { u"Зеркало", u"mirror" },
        { u"Фильтр сообщений", u"message-filter" },
        { u"LoRa", u"lora" },
        { u"Каналы", u"channels" },
        { u"Безопасность", u"security" },
        { u"Пользователь", u"user" },
        { u"Bluetooth", u"bluetooth" },
        { u"Устройство", u"device" },
        { u"Позиция", u"position" },
        { u"Питание", u"power" },
        { u"Сеть", u"network" },
        { u"Экран", u"display" },
        { u"MQTT", u"mqtt" },
        { u"Последовательный порт", u"serial" },
        { u"Внешние уведомления", u"external-notification" },
        { u"Сохранить и переслать", u"store-forward" },
        { u"Тест дальности", u"range-test" },
        { u"Телеметрия", u"telemetry" },
        { u"Сохраненные сообщения", u"canned-messages" },
        { u"Звук", u"audio" },
        { u"Удаленное оборудование", u"remote-hardware" },
        { u"Информация о соседях", u"neighbor-info" },
        { u"Окружающее освещение", u"ambient-lighting" },
        { u"Датчик обнаружения", u"detection-sensor" },
        { u"Счетчик прохожих", u"pax-counter" },
        { u"TAK", u"tak" },
        { u"Управление движением", u"traffic-management" },
        { u"Администрирование", u"admin" },
        { u"Резервная копия и восстановление", u"backup" },
        { u"Отправить отчёт разработчику", u"report" },
    };

    // The items of the application preferences page (its screen orientation item included,
    // which that page does not show on the desktop: choosing it opens the page like the others).
    struct SettingsIndexAppItem {
        const char16_t* title;
        const char16_t* group; // null: none
        const char16_t* hint; // null: none
    };

    constexpr SettingsIndexAppItem settingsIndexAppItems[] = {
        { u"Тема", u"Оформление", u"Система, светлая, тёмная или чёрная (OLED)" },
        { u"Цвет акцента", u"Оформление", nullptr },
        { u"Обращения ко мне", u"Оформление", u"Цвет упоминаний и ответов на ваше" },
        { u"Ориентация экрана", nullptr, u"Авто, книжная, альбомная, перевёрнутые" },
        { u"Кэш карты", u"Карта", u"Просмотренные тайлы без сети, очистка" },
    };

    std::optional<QString> settingsIndexText(const char16_t* text)
    {
        if (!text)
            return std::nullopt;
        return QString::fromUtf16(text);
    }

} // namespace

DeviceCaps settingsIndexCaps()
{
    DeviceCaps caps;
    caps.firmware = u"99.0.0"_s;
    caps.hasEthernet = true;
    caps.hasWifi = true;
    caps.hwModel = 0;
    caps.primaryPublic = false;
    caps.role = 0;
    caps.xeddsa = true;
    return caps;
}

QList<SettingsEntry> buildSettingsIndex()
{
    QList<SettingsEntry> entries;
    entries.reserve(600);
    for (const SettingsIndexPage& page : settingsIndexPages)
        entries << SettingsEntry { QString::fromUtf16(page.title), QString::fromUtf16(page.route) };

    const QString appTitle = u"Приложение"_s;
    for (const SettingsIndexAppItem& item : settingsIndexAppItems) {
        const QString path = item.group
            ? appTitle + settingsPathSeparator() + QString::fromUtf16(item.group)
            : appTitle;
        entries << SettingsEntry { QString::fromUtf16(item.title), u"app"_s, path,
            settingsIndexText(item.hint) };
    }

    const DeviceCaps caps = settingsIndexCaps();
    for (const ConfigSectionSpec& spec : ConfigSectionSpec::all()) {
        if (!spec.entry)
            continue;
        for (const std::shared_ptr<const FieldSpec>& field : spec.entry->fields(caps)) {
            const QString path = field->group()
                ? spec.title + settingsPathSeparator() + *field->group()
                : spec.title;
            entries << SettingsEntry { field->label(), spec.routeKey, path, field->help() };
        }
    }
    return entries;
}

const QList<SettingsEntry>& settingsIndex()
{
    static const QList<SettingsEntry> index = buildSettingsIndex();
    return index;
}

} // namespace korvane
