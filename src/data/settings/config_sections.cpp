#include "data/settings/config_sections.h"

#include "data/settings/lora_section.h"

namespace korvane {

const QList<SectionEntry>& configSections()
{
    static const QList<SectionEntry> sections {
        SectionEntry::of<LoraSection>(),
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
