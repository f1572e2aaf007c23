#pragma once

#include "data/settings/device_caps.h"
#include "data/settings/settings_search.h"

#include "korvane_app_export.h"

#include <QList>

namespace korvane {

// The capabilities the index lists fields for: a radio that can do everything (firmware
// "99.0.0", Wi-Fi, Ethernet, signature checks), so no field is left out for the radio in hand.
KORVANE_APP_EXPORT DeviceCaps settingsIndexCaps();

// Everything the settings search looks through, built on first use and the same list for the
// rest of the run (it does not depend on the connected radio): the 32 settings pages, the five
// items of the application preferences page, then every field of the 23 radio configuration
// sections in route order with their section and group as path and their help as hint.
KORVANE_APP_EXPORT const QList<SettingsEntry>& settingsIndex();

// The same list made afresh, for measuring how long building it takes.
KORVANE_APP_EXPORT QList<SettingsEntry> buildSettingsIndex();

} // namespace korvane
