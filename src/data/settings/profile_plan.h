#pragma once

#include "data/settings/profile_item.h"
#include "korvane_app_export.h"

#include <QList>
#include <QSet>
#include <QString>

namespace korvane {

// What importing one profile file writes (planProfile): the items in the order of writing, and
// one text per module of the file that will not be written, with the reason. A plain value.
struct KORVANE_APP_EXPORT ProfilePlan {
    QList<ProfileItem> items {};
    QStringList skipped {};

    // The items whose section is in `sections`, in plan order.
    QList<ProfileItem> selected(const QSet<ProfileSection>& sections) const;
    // The sections that occur among the items (the only ones the review dialog offers).
    QSet<ProfileSection> sections() const;
};

} // namespace korvane
