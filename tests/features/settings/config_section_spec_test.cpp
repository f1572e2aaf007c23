#include "features/settings/section/config_section_spec.h"

#include "app/route_table.h"
#include "data/settings/section_entry.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // The twenty-three sections in the order of the settings routes (the fifteen of ModuleConfig
    // between security and display), with their texts and the section of the configuration model
    // each one edits.
    TEST(ConfigSectionSpecTest, SectionsInRouteOrder)
    {
        struct SpecRow {
            const char16_t* name;
            const char16_t* routeKey;
            const char16_t* section;
            const char16_t* title;
            const char16_t* confirmText;
        };
        const SpecRow specRows[] = {
            { u"loraSpec", u"lora", u"lora", u"Настройка LoRa",
                u"Your device may reboot after saving." },
            { u"deviceSpec", u"device", u"device", u"Настройка устройства",
                u"Сохранить настройки устройства?" },
            { u"positionSpec", u"position", u"position", u"Настройка позиции",
                u"Сохранить настройки позиции?" },
            { u"powerSpec", u"power", u"power", u"Настройки питания",
                u"Сохранить настройки питания?" },
            { u"networkSpec", u"network", u"network", u"Настройка сети",
                u"Сохранить настройки сети?" },
            { u"bluetoothSpec", u"bluetooth", u"bluetooth", u"Настройка Bluetooth",
                u"Сохранить настройки Bluetooth?" },
            { u"securitySpec", u"security", u"security", u"Настройки безопасности",
                u"Сохранить настройки безопасности?" },
            { u"serialSpec", u"serial", u"serial", u"Настройка последовательного порта",
                u"Сохранить настройки последовательного порта?" },
            { u"externalNotificationSpec", u"external-notification", u"externalNotification",
                u"Настройка внешних уведомлений", u"Сохранить настройки внешних уведомлений?" },
            { u"storeForwardSpec", u"store-forward", u"storeForward",
                u"Настройка сохранения и пересылки", u"Сохранить настройки Store & Forward?" },
            { u"rangeTestSpec", u"range-test", u"rangeTest", u"Настройка теста дальности",
                u"Сохранить настройки теста дальности?" },
            { u"telemetrySpec", u"telemetry", u"telemetry", u"Настройки телеметрии",
                u"Сохранить настройки телеметрии?" },
            { u"cannedMessageSpec", u"canned-messages", u"cannedMessage",
                u"Конфигурация сохраненных сообщений",
                u"Сохранить настройки сохраненных сообщений?" },
            { u"audioSpec", u"audio", u"audio", u"Настройка звука", u"Сохранить настройки звука?" },
            { u"remoteHardwareSpec", u"remote-hardware", u"remoteHardware", u"Удаленное устройство",
                u"Сохранить настройки удаленного оборудования?" },
            { u"neighborInfoSpec", u"neighbor-info", u"neighborInfo", u"Настройки соседей",
                u"Сохранить настройки информации о соседях?" },
            { u"ambientLightingSpec", u"ambient-lighting", u"ambientLighting",
                u"Настройка окружающего освещения", u"Сохранить настройки окружающего освещения?" },
            { u"detectionSensorSpec", u"detection-sensor", u"detectionSensor",
                u"Настройка датчика обнаружения", u"Сохранить настройки датчика обнаружения?" },
            { u"paxCounterSpec", u"pax-counter", u"paxcounter", u"Настройка счетчика прохожих",
                u"Сохранить настройки счетчика прохожих?" },
            { u"takSpec", u"tak", u"tak", u"Настройка TAK", u"Сохранить настройки TAK?" },
            { u"trafficManagementSpec", u"traffic-management", u"trafficManagement",
                u"Настройка управления движением", u"Сохранить настройки управления движением?" },
            { u"mqttSpec", u"mqtt", u"mqtt", u"Настройка MQTT", u"Сохранить настройки MQTT?" },
            { u"displaySpec", u"display", u"display", u"Настройки экрана",
                u"Сохранить настройки экрана?" },
        };
        const QList<ConfigSectionSpec>& all = ConfigSectionSpec::all();
        ASSERT_EQ(all.size(), qsizetype(std::size(specRows)));
        for (qsizetype i = 0; i < all.size(); ++i) {
            const SpecRow& row = specRows[i];
            const ConfigSectionSpec& spec = all.at(i);
            SCOPED_TRACE(spec.name.toStdString());
            EXPECT_EQ(spec.name, QString::fromUtf16(row.name));
            EXPECT_EQ(spec.routeKey, QString::fromUtf16(row.routeKey));
            EXPECT_EQ(spec.title, QString::fromUtf16(row.title));
            EXPECT_EQ(spec.confirmText, QString::fromUtf16(row.confirmText));
            ASSERT_NE(spec.entry, nullptr);
            EXPECT_EQ(spec.section(), QString::fromUtf16(row.section));
            // The seven device sections before the modules and display after them.
            const bool module = i >= 7 && i < 22;
            EXPECT_EQ(spec.entry->envelope,
                module ? SectionEntry::Envelope::moduleConfig : SectionEntry::Envelope::config);
            EXPECT_EQ(spec.entry->cacheKey(),
                (module ? u"module."_s : u"config."_s) + QString::fromUtf16(row.section));
            EXPECT_EQ(ConfigSectionSpec::find(spec.name), &spec);
            EXPECT_EQ(ConfigSectionSpec::forRoute(spec.routeKey), &spec);
            // Only the LoRa section asks for the node database again after a save; no module
            // section puts anything below its group cards.
            EXPECT_EQ(bool(spec.afterSave), spec.routeKey == u"lora"_s);
            if (module) {
                EXPECT_FALSE(spec.groupExtras);
            }
            // Only the MQTT footer reads another section: the stored LoRa region.
            EXPECT_EQ(spec.readsConfig,
                spec.routeKey == u"mqtt"_s ? QStringList { u"lora"_s } : QStringList());
        }
        EXPECT_EQ(ConfigSectionSpec::find(u"paxcounterSpec"_s), nullptr);
        EXPECT_EQ(ConfigSectionSpec::forRoute(u"paxcounter"_s), nullptr);
        EXPECT_EQ(ConfigSectionSpec::find(u""_s), nullptr);
    }

    // Every section route hands over the name of a spec whose route key it ends with, and the
    // table follows the routes' order.
    TEST(ConfigSectionSpecTest, RoutesHandOverTheirSpec)
    {
        QStringList routed;
        for (const RouteSpec& route : RouteTable::routes()) {
            if (route.view != u"ConfigSectionPage"_s)
                continue;
            const QString name = route.fixedArguments.value(u"section"_s).toString();
            const ConfigSectionSpec* spec = ConfigSectionSpec::find(name);
            ASSERT_NE(spec, nullptr) << name.toStdString();
            EXPECT_EQ(route.pattern, u"/settings/"_s + spec->routeKey);
            // The message kind the route names is the envelope the section is stored in.
            EXPECT_EQ(route.fixedArguments.value(u"message"_s).toString(),
                spec->entry->envelope == SectionEntry::Envelope::moduleConfig ? u"ModuleConfig"_s
                                                                              : u"Config"_s);
            routed << name;
        }
        QStringList listed;
        for (const ConfigSectionSpec& spec : ConfigSectionSpec::all())
            listed << spec.name;
        EXPECT_EQ(routed, listed);
    }

} // namespace
} // namespace korvane
