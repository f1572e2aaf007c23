#pragma once

#include "data/settings/profile_section.h"

#include "meshtastic/admin.pb.h"

#include <QList>
#include <QString>

namespace korvane {

// One step of a profile import: the admin messages of one label, sent in order, before or after
// the edit-settings commit. A plain value.
struct ProfileItem {
    ProfileSection section = ProfileSection::device;
    QString label {};
    QList<meshtastic::AdminMessage> messages {};
    // Written after the commit: the radio restarts its MQTT and serial links on these.
    bool afterCommit = false;
};

} // namespace korvane
