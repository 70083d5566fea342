// The X client library, the GL drivers and the bus library that SDL loads keep allocations for the
// life of the process; they are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libX11.so\nleak:libxcb.so\nleak:libdbus-1.so\nleak:libGLX\nleak:libEGL\nleak:libGL\nleak:libgallium\n"
           "leak:libLLVM\nleak:swrast_dri\nleak:libSDL2\n";
}
