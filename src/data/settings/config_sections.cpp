#include "data/settings/config_sections.h"

#include "data/settings/external_notification_section.h"
#include "data/settings/lora_section.h"
#include "data/settings/mqtt_section.h"
#include "data/settings/range_test_section.h"
#include "data/settings/security_section.h"
#include "data/settings/serial_section.h"
#include "data/settings/store_forward_section.h"

namespace korvane {

const QList<SectionEntry>& configSections()
{
    static const QList<SectionEntry> sections {
        SectionEntry::of<LoraSection>(),
        SectionEntry::of<SecuritySection>(),
    };
    return sections;
}

const QList<SectionEntry>& moduleSections()
{
    static const QList<SectionEntry> sections {
        SectionEntry::of<MqttSection>(),
        SectionEntry::of<SerialSection>(),
        SectionEntry::of<ExternalNotificationSection>(),
        SectionEntry::of<StoreForwardSection>(),
        SectionEntry::of<RangeTestSection>(),
    };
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
