#include "features/settings/config_section_spec.h"

#include "app/route_table.h"
#include "data/settings/section_entry.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // The eight sections of Config, in the order of the settings routes, with their texts and
    // the section of the configuration model each one edits.
    TEST(ConfigSectionSpecTest, DeviceSectionsInRouteOrder)
    {
        struct SpecRow {
            const char16_t* name;
            const char16_t* routeKey;
            const char16_t* title;
            const char16_t* confirmText;
        };
        const SpecRow specRows[] = {
            { u"loraSpec", u"lora", u"Настройка LoRa", u"Your device may reboot after saving." },
            { u"deviceSpec", u"device", u"Настройка устройства",
                u"Сохранить настройки устройства?" },
            { u"positionSpec", u"position", u"Настройка позиции", u"Сохранить настройки позиции?" },
            { u"powerSpec", u"power", u"Настройки питания", u"Сохранить настройки питания?" },
            { u"networkSpec", u"network", u"Настройка сети", u"Сохранить настройки сети?" },
            { u"bluetoothSpec", u"bluetooth", u"Настройка Bluetooth",
                u"Сохранить настройки Bluetooth?" },
            { u"securitySpec", u"security", u"Настройки безопасности",
                u"Сохранить настройки безопасности?" },
            { u"displaySpec", u"display", u"Настройки экрана", u"Сохранить настройки экрана?" },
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
            EXPECT_EQ(spec.section(), spec.routeKey);
            EXPECT_EQ(spec.entry->envelope, SectionEntry::Envelope::config);
            EXPECT_EQ(ConfigSectionSpec::find(spec.name), &spec);
            EXPECT_EQ(ConfigSectionSpec::forRoute(spec.routeKey), &spec);
            // Only the LoRa section asks for the node database again after a save.
            EXPECT_EQ(bool(spec.afterSave), spec.routeKey == u"lora"_s);
        }
        EXPECT_EQ(ConfigSectionSpec::find(u"mqttSpec"_s), nullptr);
        EXPECT_EQ(ConfigSectionSpec::find(u""_s), nullptr);
    }

    // Every device section route hands over the name of a spec whose route key it ends with,
    // and the table follows the routes' order.
    TEST(ConfigSectionSpecTest, RoutesHandOverTheirSpec)
    {
        QStringList routed;
        for (const RouteSpec& route : RouteTable::routes()) {
            if (route.view != u"ConfigSectionPage"_s)
                continue;
            const QString name = route.fixedArguments.value(u"section"_s).toString();
            const ConfigSectionSpec* spec = ConfigSectionSpec::find(name);
            if (route.fixedArguments.value(u"message"_s) == u"ModuleConfig"_s) {
                EXPECT_EQ(spec, nullptr) << name.toStdString();
                continue;
            }
            ASSERT_NE(spec, nullptr) << name.toStdString();
            EXPECT_EQ(route.pattern, u"/settings/"_s + spec->routeKey);
            routed << name;
        }
        QStringList listed;
        for (const ConfigSectionSpec& spec : ConfigSectionSpec::all())
            listed << spec.name;
        EXPECT_EQ(routed, listed);
    }

} // namespace
} // namespace korvane
