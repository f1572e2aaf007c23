#pragma once

#include "features/settings/section/config_section_spec.h"

#include "korvane_app_export.h"

namespace korvane {

// The fifteen sections of the radio's ModuleConfig message as the section editor shows them, with
// their texts and the elements below their forms, each worked out again on every change of the
// form and of what the page follows: the slots of the ringtone and canned-message text tiles, the
// note on what a store-and-forward server needs, the warnings of a range test on a public primary
// channel, of TAK settings on a node of another role and of a firmware too old for traffic
// management, the live colour sample of the ambient lighting, and below the MQTT form the
// duty-cycle warning of the stored LoRa region, the slot of the proxy card and the channel note.
class KORVANE_APP_EXPORT ModuleSectionSpecs {
public:
    ModuleSectionSpecs() = delete;

    static const ConfigSectionSpec& serial();
    static const ConfigSectionSpec& externalNotification();
    static const ConfigSectionSpec& storeForward();
    static const ConfigSectionSpec& rangeTest();
    static const ConfigSectionSpec& telemetry();
    static const ConfigSectionSpec& cannedMessage();
    static const ConfigSectionSpec& audio();
    static const ConfigSectionSpec& remoteHardware();
    static const ConfigSectionSpec& neighborInfo();
    static const ConfigSectionSpec& ambientLighting();
    static const ConfigSectionSpec& detectionSensor();
    static const ConfigSectionSpec& paxCounter();
    static const ConfigSectionSpec& tak();
    static const ConfigSectionSpec& trafficManagement();
    static const ConfigSectionSpec& mqtt();
};

} // namespace korvane
