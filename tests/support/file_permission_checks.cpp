/*
 * Clears the overriding capabilities from the calling thread's effective set and restores that set
 * on destruction, if the constructor changed it. Both ends must run on the same thread, since
 * capabilities belong to a thread.
 */
#include "file_permission_checks.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace korvane::test {
namespace {

    constexpr unsigned overrideCaps
        = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

    // The thread's own capability sets; the glibc wrappers live in libcap, which we do not need.
    bool getCaps(__user_cap_data_struct (&data)[2])
    {
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        return ::syscall(SYS_capget, &header, data) == 0;
    }

    bool setCaps(__user_cap_data_struct (&data)[2])
    {
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        return ::syscall(SYS_capset, &header, data) == 0;
    }

} // namespace

EnforcedFilePermissions::EnforcedFilePermissions()
{
    // Version 3 splits the sets into two 32-bit halves; the three capabilities used here all lie
    // in the first.
    __user_cap_data_struct data[2] {};
    if (!getCaps(data))
        return;
    m_savedEffective = data[0].effective;
    if ((m_savedEffective & overrideCaps) == 0) {
        m_active = true; // nothing overrides the checks
        return;
    }
    // The permitted set keeps these bits, which is what allows the destructor to raise them again.
    data[0].effective &= ~overrideCaps;
    m_changed = setCaps(data);
    m_active = m_changed;
}

EnforcedFilePermissions::~EnforcedFilePermissions()
{
    if (!m_changed)
        return;
    __user_cap_data_struct data[2] {};
    if (getCaps(data)) {
        data[0].effective = m_savedEffective;
        setCaps(data);
    }
}

} // namespace korvane::test
