#include "core/common/local_zone_source.h"

#include <ctime>

namespace korvane {

LocalZoneSource::~LocalZoneSource() = default;

namespace {

    class MachineZoneSource final : public LocalZoneSource {
    public:
        void refresh() override { ::tzset(); }

        int offsetFromUtc(qint64 secondsSinceEpoch) const override
        {
            // Unlike localtime() and mktime(), localtime_r() does not look at the zone setting
            // again, which is what makes it cheap; refresh() keeps that setting current.
            const time_t seconds = static_cast<time_t>(secondsSinceEpoch);
            struct tm parts { };
            if (!::localtime_r(&seconds, &parts))
                return 0; // far outside any calendar this application stores
            return static_cast<int>(parts.tm_gmtoff);
        }
    };

} // namespace

std::unique_ptr<LocalZoneSource> LocalZoneSource::machine()
{
    return std::make_unique<MachineZoneSource>();
}

} // namespace korvane
