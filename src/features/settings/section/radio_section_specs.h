#pragma once

#include "features/settings/section/config_section_spec.h"

#include "korvane_app_export.h"

#include <QList>

namespace korvane {

// The eight sections of the radio's Config message as the section editor shows them, with their
// texts and extras: the phone time-zone row below the device form, the slot of the fixed position
// tile below the GPS card while the GPS is not in use (or a fixed position is stored), the panel of
// a radio without Wi-Fi and Ethernet, and below the security form the signature warning, the
// slots of the key tiles and the key backup card and the administrator key warning. A saved LoRa
// section asks the radio for its node database again, since the nodes it hears may change.
class KORVANE_APP_EXPORT RadioSectionSpecs {
public:
    RadioSectionSpecs() = delete;

    static const ConfigSectionSpec& lora();
    static const ConfigSectionSpec& device();
    static const ConfigSectionSpec& position();
    static const ConfigSectionSpec& power();
    static const ConfigSectionSpec& network();
    static const ConfigSectionSpec& bluetooth();
    static const ConfigSectionSpec& security();
    static const ConfigSectionSpec& display();

    // The action of the phone time-zone row.
    static constexpr const char16_t* phoneTimeZoneAction = u"phoneTimeZone";
};

} // namespace korvane
