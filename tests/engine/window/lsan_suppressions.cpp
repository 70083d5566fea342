#include <dlfcn.h>

#include <initializer_list>

// The X client library, the GL drivers and the bus library that SDL loads keep allocations for the
// life of the process; they are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libX11.so\nleak:libxcb.so\nleak:libdbus-1.so\nleak:libGLX\nleak:libEGL\nleak:libGL\nleak:libgallium\n"
           "leak:libLLVM\nleak:swrast_dri\nleak:libSDL2\n";
}

namespace {
// Mesa's software driver is unloaded before the leak check runs, and allocations of an unloaded
// library cannot be matched by name; keeping it loaded lets the suppression above apply.
[[maybe_unused]] const bool driver_kept = [] {
    for (const char* path :
         {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/aarch64-linux-gnu/dri/swrast_dri.so",
          "/usr/lib/dri/swrast_dri.so", "/usr/lib64/dri/swrast_dri.so"}) {
        if (dlopen(path, RTLD_LAZY | RTLD_NODELETE)) return true;
    }
    return false;
}();
}  // namespace
