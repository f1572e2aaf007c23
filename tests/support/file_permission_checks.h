#pragma once

namespace korvane::test {

// Makes file permissions bind the calling thread even when the tests run as root, by taking
// CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH and CAP_FOWNER out of the thread's effective set for the
// guard's lifetime; without them a folder of mode 0 is unreadable and a file in a read-only
// folder cannot be deleted. Does nothing for an unprivileged user, to whom this applies anyway.
// Only the calling thread is affected: run the code under test on it.
class EnforcedFilePermissions {
public:
    EnforcedFilePermissions();
    ~EnforcedFilePermissions();
    EnforcedFilePermissions(const EnforcedFilePermissions&) = delete;
    EnforcedFilePermissions& operator=(const EnforcedFilePermissions&) = delete;

    // False when the capabilities could not be changed (the checks may then not apply).
    bool isActive() const { return m_active; }

private:
    unsigned m_savedEffective = 0;
    bool m_changed = false;
    bool m_active = false;
};

} // namespace korvane::test
