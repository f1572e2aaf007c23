#pragma once

// What the whole process has used so far. On a shared, loaded machine the processor time of
// every thread grows far less with the load than the wall time does.

#include <sys/resource.h>

namespace korvane::bench {

// Processor time of every thread of the process so far (user and system), in milliseconds.
inline double processCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

} // namespace korvane::bench
