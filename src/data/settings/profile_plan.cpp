/*
 * Narrows an import plan to chosen sections and collects the sections it contains, in both cases
 * by copying from the items, so the plan itself stays unchanged.
 */
#include "data/settings/profile_plan.h"

#include <algorithm>

namespace korvane {

QList<ProfileItem> ProfilePlan::selected(const QSet<ProfileSection>& sections) const
{
    QList<ProfileItem> chosen;
    std::copy_if(items.cbegin(), items.cend(), std::back_inserter(chosen),
        [&](const ProfileItem& item) { return sections.contains(item.section); });
    return chosen;
}

QSet<ProfileSection> ProfilePlan::sections() const
{
    QSet<ProfileSection> present;
    for (const ProfileItem& item : items)
        present.insert(item.section);
    return present;
}

} // namespace korvane
