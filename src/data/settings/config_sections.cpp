/*
 * Keeps two ordered tables of section rows, one for the radio's config and one for its modules,
 * and looks a row up by key across both. A row is made from a section class by SectionEntry::of,
 * so adding a section means one include and one row in the right table. The tables are built on
 * first use and then stay constant, which lets callers hold on to the references and pointers
 * handed out.
 */
#include "data/settings/config_sections.h"

#include "data/settings/ambient_lighting_section.h"
#include "data/settings/audio_section.h"
#include "data/settings/bluetooth_section.h"
#include "data/settings/canned_message_section.h"
#include "data/settings/detection_sensor_section.h"
#include "data/settings/device_section.h"
#include "data/settings/display_section.h"
#include "data/settings/external_notification_section.h"
#include "data/settings/lora_section.h"
#include "data/settings/mqtt_section.h"
#include "data/settings/neighbor_info_section.h"
#include "data/settings/network_section.h"
#include "data/settings/pax_counter_section.h"
#include "data/settings/position_section.h"
#include "data/settings/power_section.h"
#include "data/settings/range_test_section.h"
#include "data/settings/remote_hardware_section.h"
#include "data/settings/security_section.h"
#include "data/settings/serial_section.h"
#include "data/settings/store_forward_section.h"
#include "data/settings/tak_section.h"
#include "data/settings/telemetry_section.h"
#include "data/settings/traffic_management_section.h"

namespace korvane {

const QList<SectionEntry>& configSections()
{
    // A function-local static is initialized once, on the first call, even when threads race for
    // it; it also spares the rows from depending on the order in which other units set up their
    // globals.
    static const QList<SectionEntry> sections {
        SectionEntry::of<DeviceSection>(),
        SectionEntry::of<PositionSection>(),
        SectionEntry::of<PowerSection>(),
        SectionEntry::of<NetworkSection>(),
        SectionEntry::of<DisplaySection>(),
        SectionEntry::of<LoraSection>(),
        SectionEntry::of<BluetoothSection>(),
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
        SectionEntry::of<TelemetrySection>(),
        SectionEntry::of<CannedMessageSection>(),
        SectionEntry::of<AudioSection>(),
        SectionEntry::of<RemoteHardwareSection>(),
        SectionEntry::of<NeighborInfoSection>(),
        SectionEntry::of<AmbientLightingSection>(),
        SectionEntry::of<DetectionSensorSection>(),
        SectionEntry::of<PaxCounterSection>(),
        SectionEntry::of<TakSection>(),
        SectionEntry::of<TrafficManagementSection>(),
    };
    return sections;
}

const SectionEntry* findSection(QStringView key)
{
    // The lists are reached through pointers so that neither is copied: the returned entry must
    // point into the static table, and an entry of a temporary copy would not be safe to keep.
    // Config rows are tried first, so a key used in both tables would hide the module row.
    for (const QList<SectionEntry>* table : { &configSections(), &moduleSections() }) {
        for (const SectionEntry& entry : *table) {
            if (entry.key == key)
                return &entry;
        }
    }
    return nullptr;
}

} // namespace korvane
