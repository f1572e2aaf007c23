#include "features/settings/section/config_section_spec.h"

#include "data/settings/section_entry.h"
#include "features/settings/section/module_section_specs.h"
#include "features/settings/section/radio_section_specs.h"

namespace korvane {

QString ConfigSectionSpec::section() const { return entry ? entry->key : QString(); }

const QList<ConfigSectionSpec>& ConfigSectionSpec::all()
{
    // The order of the settings routes: the module sections sit between security and display.
    static const QList<ConfigSectionSpec> specs {
        RadioSectionSpecs::lora(),
        RadioSectionSpecs::device(),
        RadioSectionSpecs::position(),
        RadioSectionSpecs::power(),
        RadioSectionSpecs::network(),
        RadioSectionSpecs::bluetooth(),
        RadioSectionSpecs::security(),
        ModuleSectionSpecs::serial(),
        ModuleSectionSpecs::externalNotification(),
        ModuleSectionSpecs::storeForward(),
        ModuleSectionSpecs::rangeTest(),
        ModuleSectionSpecs::telemetry(),
        ModuleSectionSpecs::cannedMessage(),
        ModuleSectionSpecs::audio(),
        ModuleSectionSpecs::remoteHardware(),
        ModuleSectionSpecs::neighborInfo(),
        ModuleSectionSpecs::ambientLighting(),
        ModuleSectionSpecs::detectionSensor(),
        ModuleSectionSpecs::paxCounter(),
        ModuleSectionSpecs::tak(),
        ModuleSectionSpecs::trafficManagement(),
        ModuleSectionSpecs::mqtt(),
        RadioSectionSpecs::display(),
    };
    return specs;
}

const ConfigSectionSpec* ConfigSectionSpec::find(QStringView name)
{
    for (const ConfigSectionSpec& spec : all()) {
        if (spec.name == name)
            return &spec;
    }
    return nullptr;
}

const ConfigSectionSpec* ConfigSectionSpec::forRoute(QStringView routeKey)
{
    for (const ConfigSectionSpec& spec : all()) {
        if (spec.routeKey == routeKey)
            return &spec;
    }
    return nullptr;
}

} // namespace korvane
