#pragma once

#include "data/settings/section_entry.h"
#include "korvane_app_export.h"

#include <QList>
#include <QStringView>

// The table of the radio's configuration sections. Each section is one class with the shape of
// SectionEntry and one row here; screens, the settings search and profiles list the sections
// through this table without knowing their classes.
namespace korvane {

// The sections of Config, in the order of the radio's section table: device, position, power,
// network, display, lora, bluetooth, security (each present once it is built).
KORVANE_APP_EXPORT const QList<SectionEntry>& configSections();

// The sections of ModuleConfig.
KORVANE_APP_EXPORT const QList<SectionEntry>& moduleSections();

// The section with the section key `key`, of either table; null when there is none. Keys are
// unique across both tables.
KORVANE_APP_EXPORT const SectionEntry* findSection(QStringView key);

} // namespace korvane
