#pragma once

// Include in exactly one source file linked into each executable.
//
// Sanitizer builds (scripts/sanitize) keep every library they load until the process ends. Mesa's
// GL driver (swrast_dri.so, loaded for windows under Xvfb) and Qt's plugins are unloaded at exit;
// LeakSanitizer, which runs after that, then no longer sees the blocks their static data still
// holds and reports them as leaks, with addresses it names after whatever library is mapped
// nearby, or none, and cannot symbolize. With the libraries kept, what they hold counts as
// reachable, and a real leak from a plugin keeps its symbols. Defined in the executable, this
// dlclose() comes before the C library's for every caller.
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((visibility("default"))) int dlclose(void*) { return 0; }
#endif
