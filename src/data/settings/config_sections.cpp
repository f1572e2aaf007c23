#include "data/settings/config_sections.h"

#include "data/settings/bluetooth_section.h"
#include "data/settings/device_section.h"
#include "data/settings/display_section.h"
#include "data/settings/lora_section.h"
#include "data/settings/network_section.h"
#include "data/settings/position_section.h"
#include "data/settings/power_section.h"

namespace korvane {

const QList<SectionEntry>& configSections()
{
    static const QList<SectionEntry> sections {
        SectionEntry::of<DeviceSection>(),
        SectionEntry::of<PositionSection>(),
        SectionEntry::of<PowerSection>(),
        SectionEntry::of<NetworkSection>(),
        SectionEntry::of<DisplaySection>(),
        SectionEntry::of<LoraSection>(),
        SectionEntry::of<BluetoothSection>(),
    };
    return sections;
}

const QList<SectionEntry>& moduleSections()
{
    static const QList<SectionEntry> sections {};
    return sections;
}

const SectionEntry* findSection(QStringView key)
{
    for (const QList<SectionEntry>* table : { &configSections(), &moduleSections() }) {
        for (const SectionEntry& entry : *table) {
            if (entry.key == key)
                return &entry;
        }
    }
    return nullptr;
}

} // namespace korvane
