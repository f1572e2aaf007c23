#include "features/settings/section/radio_section_specs.h"

#include "app/core_providers.h"
#include "app/provider_container.h"
#include "core/radio/radio_session.h"
#include "data/settings/config_sections.h"
#include "data/settings/device_section.h"
#include "data/settings/position_section.h"
#include "data/settings/security_section.h"
#include "data/settings/settings_form.h"

#include "meshtastic/config.pb.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    const SectionEntry* radioEntry(const char16_t* key)
    {
        const SectionEntry* entry = findSection(QStringView(key));
        Q_ASSERT(entry);
        return entry;
    }

    ConfigSectionSpec radioSpec(
        const char16_t* name, const char16_t* routeKey, QString title, QString confirmText)
    {
        ConfigSectionSpec spec;
        spec.name = QString::fromUtf16(name);
        spec.routeKey = QString::fromUtf16(routeKey);
        spec.entry = radioEntry(routeKey);
        spec.title = std::move(title);
        spec.confirmText = std::move(confirmText);
        return spec;
    }

    const meshtastic::Config& storedConfig(const SectionExtrasInput& input)
    {
        return static_cast<const meshtastic::Config&>(input.stored);
    }

} // namespace

const ConfigSectionSpec& RadioSectionSpecs::lora()
{
    static const ConfigSectionSpec spec = [] {
        ConfigSectionSpec made = radioSpec(
            u"loraSpec", u"lora", u"Настройка LoRa"_s, u"Your device may reboot after saving."_s);
        made.afterSave
            = [](ProviderContainer& container) { container.read(radioProvider)->refreshNodes(); };
        return made;
    }();
    return spec;
}

const ConfigSectionSpec& RadioSectionSpecs::device()
{
    static const ConfigSectionSpec spec = [] {
        ConfigSectionSpec made = radioSpec(u"deviceSpec", u"device", u"Настройка устройства"_s,
            u"Сохранить настройки устройства?"_s);
        made.footer = [](const SectionExtrasInput&) {
            return QList<SectionExtra> { { .id = QString::fromUtf16(phoneTimeZoneAction),
                .kind = u"phoneTimeZone"_s,
                .text = u"Использовать часовой пояс телефона"_s,
                .icon = u"schedule"_s,
                .data = { { u"subtitle"_s, u"Часовой пояс дат на экране и журнале устройства."_s },
                    { u"action"_s, QString::fromUtf16(phoneTimeZoneAction) } } } };
        };
        made.actions.insert(QString::fromUtf16(phoneTimeZoneAction),
            [](SettingsForm& form, ProviderContainer& container) {
                if (form.isSaving())
                    return;
                form.set(u"tzdef"_s, DeviceSection::phoneTz(*container.read(timeSourceProvider)));
            });
        return made;
    }();
    return spec;
}

const ConfigSectionSpec& RadioSectionSpecs::position()
{
    static const ConfigSectionSpec spec = [] {
        ConfigSectionSpec made = radioSpec(u"positionSpec", u"position", u"Настройка позиции"_s,
            u"Сохранить настройки позиции?"_s);
        made.groupExtras = [](const SectionExtrasInput& input) {
            QMap<QString, QList<SectionExtra>> extras;
            const bool fixed = storedConfig(input).position().fixed_position();
            if (!PositionSection::_gpsOn(input.values) || fixed) {
                extras.insert(u"Устройство GPS"_s,
                    { { .id = u"fixedPositionTile"_s,
                        .kind = u"fixedPositionTile"_s,
                        .data = { { u"fixedPosition"_s, fixed } } } });
            }
            return extras;
        };
        return made;
    }();
    return spec;
}

const ConfigSectionSpec& RadioSectionSpecs::power()
{
    static const ConfigSectionSpec spec = radioSpec(
        u"powerSpec", u"power", u"Настройки питания"_s, u"Сохранить настройки питания?"_s);
    return spec;
}

const ConfigSectionSpec& RadioSectionSpecs::network()
{
    static const ConfigSectionSpec spec = [] {
        ConfigSectionSpec made = radioSpec(
            u"networkSpec", u"network", u"Настройка сети"_s, u"Сохранить настройки сети?"_s);
        made.footer = [](const SectionExtrasInput& input) {
            QList<SectionExtra> extras;
            const auto& metadata = input.ownDevice.metadata;
            if (metadata && !metadata->has_wifi() && !metadata->has_ethernet()) {
                extras << SectionExtra { .id = u"networkHardware"_s,
                    .kind = u"emptyState"_s,
                    .text = u"У этой ноды нет ни Wi-Fi, ни Ethernet."_s,
                    .icon = u"wifi_off"_s };
            }
            return extras;
        };
        return made;
    }();
    return spec;
}

const ConfigSectionSpec& RadioSectionSpecs::bluetooth()
{
    static const ConfigSectionSpec spec = radioSpec(u"bluetoothSpec", u"bluetooth",
        u"Настройка Bluetooth"_s, u"Сохранить настройки Bluetooth?"_s);
    return spec;
}

const ConfigSectionSpec& RadioSectionSpecs::security()
{
    static const ConfigSectionSpec spec = [] {
        ConfigSectionSpec made = radioSpec(u"securitySpec", u"security",
            u"Настройки безопасности"_s, u"Сохранить настройки безопасности?"_s);
        made.footer = [](const SectionExtrasInput& input) {
            QList<SectionExtra> extras;
            if (!input.ownDevice.metadata) {
                extras << SectionExtra { .id = u"signatureSupport"_s,
                    .kind = u"warning"_s,
                    .text = u"This device has not reported whether it supports packet signature "
                            u"verification. Update its firmware to configure this setting."_s };
            }
            extras << SectionExtra { .id = u"securityKeyTiles"_s, .kind = u"securityKeyTiles"_s }
                   << SectionExtra { .id = u"keyBackupCard"_s, .kind = u"keyBackupCard"_s };
            if (!SecuritySection::hasAdminKey(input.values)) {
                extras << SectionExtra { .id = u"adminKey"_s,
                    .kind = u"warning"_s,
                    .text = u"An admin key must be set before enabling managed mode."_s };
            }
            return extras;
        };
        return made;
    }();
    return spec;
}

const ConfigSectionSpec& RadioSectionSpecs::display()
{
    static const ConfigSectionSpec spec = radioSpec(
        u"displaySpec", u"display", u"Настройки экрана"_s, u"Сохранить настройки экрана?"_s);
    return spec;
}

} // namespace korvane
