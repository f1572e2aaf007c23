#include "features/settings/section/module_section_specs.h"

#include "data/settings/ambient_lighting_section.h"
#include "data/settings/config_sections.h"
#include "data/settings/lora_section.h"
#include "data/settings/section_fields.h"
#include "data/settings/store_forward_section.h"
#include "data/settings/traffic_management_section.h"
#include "features/settings/section/section_caps.h"
#include "mqtt/mqtt_proxy_config.h"

#include "meshtastic/module_config.pb.h"

#include <QColor>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // The device roles whose nodes send TAK position reports: TAK and TAK tracker.
    constexpr qint64 takRole = 7;
    constexpr qint64 takTrackerRole = 10;

    ConfigSectionSpec moduleSpec(const char16_t* name, const char16_t* routeKey,
        const char16_t* section, QString title, QString confirmText,
        ConfigSectionSpec::Footer footer = {})
    {
        ConfigSectionSpec spec;
        spec.name = QString::fromUtf16(name);
        spec.routeKey = QString::fromUtf16(routeKey);
        spec.entry = findSection(QStringView(section));
        Q_ASSERT(spec.entry && spec.entry->envelope == SectionEntry::Envelope::moduleConfig);
        spec.title = std::move(title);
        spec.confirmText = std::move(confirmText);
        spec.footer = std::move(footer);
        return spec;
    }

    const meshtastic::ModuleConfig& storedModule(const SectionExtrasInput& input)
    {
        return static_cast<const meshtastic::ModuleConfig&>(input.stored);
    }

    SectionExtra moduleWarning(const QString& id, const QString& text)
    {
        return SectionExtra { .id = id, .kind = u"warning"_s, .text = text };
    }

    // The slot of the tile that edits the radio's text `nodeText` ("ringtone").
    SectionExtra nodeTextSlot(const QString& nodeText)
    {
        return SectionExtra { .id = nodeText + u"Tile"_s,
            .kind = u"nodeTextTile"_s,
            .data = { { u"nodeText"_s, nodeText } } };
    }

} // namespace

const ConfigSectionSpec& ModuleSectionSpecs::serial()
{
    static const ConfigSectionSpec spec = moduleSpec(u"serialSpec", u"serial", u"serial",
        u"Настройка последовательного порта"_s, u"Сохранить настройки последовательного порта?"_s);
    return spec;
}

const ConfigSectionSpec& ModuleSectionSpecs::externalNotification()
{
    static const ConfigSectionSpec spec = moduleSpec(u"externalNotificationSpec",
        u"external-notification", u"externalNotification", u"Настройка внешних уведомлений"_s,
        u"Сохранить настройки внешних уведомлений?"_s, [](const SectionExtrasInput&) {
            return QList<SectionExtra> { nodeTextSlot(u"ringtone"_s) };
        });
    return spec;
}

const ConfigSectionSpec& ModuleSectionSpecs::storeForward()
{
    static const ConfigSectionSpec spec = moduleSpec(u"storeForwardSpec", u"store-forward",
        u"storeForward", u"Настройка сохранения и пересылки"_s,
        u"Сохранить настройки Store & Forward?"_s, [](const SectionExtrasInput& input) {
            QList<SectionExtra> extras;
            if (StoreForwardSection::showServerNote(input.values)) {
                extras << moduleWarning(u"serverNote"_s,
                    u"Серверы сохранения и пересылки требуют устройство ESP32 с PSRAM или Linux "
                    u"Native."_s);
            }
            return extras;
        });
    return spec;
}

const ConfigSectionSpec& ModuleSectionSpecs::rangeTest()
{
    static const ConfigSectionSpec spec = moduleSpec(u"rangeTestSpec", u"range-test", u"rangeTest",
        u"Настройка теста дальности"_s, u"Сохранить настройки теста дальности?"_s,
        [](const SectionExtrasInput& input) {
            QList<SectionExtra> extras;
            // Nothing is known while the channels load or slot 0 is not stored.
            const std::optional<qsizetype> keyBytes = SectionCaps::primaryKeyBytes(input.channels);
            if (keyBytes && *keyBytes < 2) {
                extras << moduleWarning(u"encryptedChannel"_s,
                    u"Range test requires an encrypted private channel. The primary channel on "
                    u"this node is using a default or empty key."_s);
            }
            return extras;
        });
    return spec;
}

const ConfigSectionSpec& ModuleSectionSpecs::telemetry()
{
    static const ConfigSectionSpec spec = moduleSpec(u"telemetrySpec", u"telemetry", u"telemetry",
        u"Настройки телеметрии"_s, u"Сохранить настройки телеметрии?"_s);
    return spec;
}

const ConfigSectionSpec& ModuleSectionSpecs::cannedMessage()
{
    static const ConfigSectionSpec spec = moduleSpec(u"cannedMessageSpec", u"canned-messages",
        u"cannedMessage", u"Конфигурация сохраненных сообщений"_s,
        u"Сохранить настройки сохраненных сообщений?"_s, [](const SectionExtrasInput&) {
            return QList<SectionExtra> { nodeTextSlot(u"cannedMessages"_s) };
        });
    return spec;
}

const ConfigSectionSpec& ModuleSectionSpecs::audio()
{
    static const ConfigSectionSpec spec = moduleSpec(
        u"audioSpec", u"audio", u"audio", u"Настройка звука"_s, u"Сохранить настройки звука?"_s);
    return spec;
}

const ConfigSectionSpec& ModuleSectionSpecs::remoteHardware()
{
    static const ConfigSectionSpec spec
        = moduleSpec(u"remoteHardwareSpec", u"remote-hardware", u"remoteHardware",
            u"Удаленное устройство"_s, u"Сохранить настройки удаленного оборудования?"_s);
    return spec;
}

const ConfigSectionSpec& ModuleSectionSpecs::neighborInfo()
{
    static const ConfigSectionSpec spec = moduleSpec(u"neighborInfoSpec", u"neighbor-info",
        u"neighborInfo", u"Настройки соседей"_s, u"Сохранить настройки информации о соседях?"_s);
    return spec;
}

const ConfigSectionSpec& ModuleSectionSpecs::ambientLighting()
{
    static const ConfigSectionSpec spec = moduleSpec(u"ambientLightingSpec", u"ambient-lighting",
        u"ambientLighting", u"Настройка окружающего освещения"_s,
        u"Сохранить настройки окружающего освещения?"_s, [](const SectionExtrasInput& input) {
            return QList<SectionExtra> { { .id = u"colorSample"_s,
                .kind = u"colorSample"_s,
                .text = u"Образец цвета"_s,
                .data = { { u"color"_s,
                    QColor::fromRgba(AmbientLightingSection::argb(input.values)) } } } };
        });
    return spec;
}

const ConfigSectionSpec& ModuleSectionSpecs::detectionSensor()
{
    static const ConfigSectionSpec spec
        = moduleSpec(u"detectionSensorSpec", u"detection-sensor", u"detectionSensor",
            u"Настройка датчика обнаружения"_s, u"Сохранить настройки датчика обнаружения?"_s);
    return spec;
}

const ConfigSectionSpec& ModuleSectionSpecs::paxCounter()
{
    static const ConfigSectionSpec spec
        = moduleSpec(u"paxCounterSpec", u"pax-counter", u"paxcounter",
            u"Настройка счетчика прохожих"_s, u"Сохранить настройки счетчика прохожих?"_s);
    return spec;
}

const ConfigSectionSpec& ModuleSectionSpecs::tak()
{
    static const ConfigSectionSpec spec
        = moduleSpec(u"takSpec", u"tak", u"tak", u"Настройка TAK"_s, u"Сохранить настройки TAK?"_s,
            // A note only: the settings can be edited and saved whatever the role.
            [](const SectionExtrasInput& input) {
                QList<SectionExtra> extras;
                if (input.ownNode && input.ownNode->role() != takRole
                    && input.ownNode->role() != takTrackerRole) {
                    extras << moduleWarning(u"takRole"_s,
                        u"These settings only apply when the device role is TAK or TAK Tracker."_s);
                }
                return extras;
            });
    return spec;
}

const ConfigSectionSpec& ModuleSectionSpecs::trafficManagement()
{
    static const ConfigSectionSpec spec = moduleSpec(u"trafficManagementSpec",
        u"traffic-management", u"trafficManagement", u"Настройка управления движением"_s,
        u"Сохранить настройки управления движением?"_s,
        // Such a radio gets no fields at all (the section's field list), so this is all it shows.
        [](const SectionExtrasInput& input) {
            QList<SectionExtra> extras;
            if (!TrafficManagementSection::supported(input.ownDevice.firmware)) {
                extras << moduleWarning(u"firmware"_s,
                    u"Настройки управления движением в этом приложении — по схеме прошивки 2.8. "
                    u"Обновите прошивку ноды."_s);
            }
            return extras;
        });
    return spec;
}

const ConfigSectionSpec& ModuleSectionSpecs::mqtt()
{
    static const ConfigSectionSpec spec = [] {
        ConfigSectionSpec made = moduleSpec(
            u"mqttSpec", u"mqtt", u"mqtt", u"Настройка MQTT"_s, u"Сохранить настройки MQTT?"_s);
        made.readsConfig = { u"lora"_s };
        made.footer = [](const SectionExtrasInput& input) {
            QList<SectionExtra> extras;
            // The region the radio has stored, never what the MQTT form holds.
            const auto lora = input.configs.constFind(u"lora"_s);
            if (lora != input.configs.cend() && LoraSection::dutyCycle(lora->lora().region())) {
                extras << moduleWarning(u"dutyCycle"_s,
                    u"В вашем регионе действует режим работы 10%. Не рекомендуется использовать "
                    u"MQTT, если у вас ограничен режим работы, так как дополнительный трафик "
                    u"быстро перегрузит вашу сеть LoRa."_s);
            }
            // Shown for the form's switches; told whether the radio already has them saved.
            if (section_fields::isOn(input.values, u"enabled"_s)
                && section_fields::isOn(input.values, u"proxyToClientEnabled"_s)) {
                extras << SectionExtra { .id = u"mqttProxyCard"_s,
                    .kind = u"mqttProxyCard"_s,
                    .data
                    = { { u"wanted"_s, MqttProxyConfig::wanted(storedModule(input).mqtt()) } } };
            }
            extras << SectionExtra { .id = u"channelNote"_s,
                .kind = u"note"_s,
                .text = u"Для всей функциональности MQTT, кроме отчета карты, вы также должны "
                        u"настроить восходящую и нисходящую связь для каждого канала, который "
                        u"хотите мостить через MQTT."_s };
            return extras;
        };
        return made;
    }();
    return spec;
}

} // namespace korvane
