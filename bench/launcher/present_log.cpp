// Loaded with LD_PRELOAD into the program measured (the launcher, or the bare window): every
// SDL_RenderPresent appends one line "<CLOCK_MONOTONIC ns> <image>" to the file named by
// TOVIK_PRESENT_LOG, then presents. <image> is 0, or with TOVIK_PRESENT_IMAGES=1 a hash of the
// frame read back before the present (the back buffer is undefined after it), so that the time the
// image settled can be found. The read-back costs a few milliseconds a frame: it is asked for only
// in the start runs, never while the processor time at rest is measured.
//
// SDL is reached through the dynamic linker alone, so a process of the run that never presents
// (xdotool, the message boxes) carries this library without effect.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

using Present = void (*)(void*);
using OutputSize = int (*)(void*, int*, int*);
using ReadPixels = int (*)(void*, const void*, std::uint32_t, void*, int);

constexpr std::uint32_t rgba32 = 0x16762004u;  // SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_RGBA32 on little-endian

int log_fd() {
    static const int fd = [] {
        const char* path = std::getenv("TOVIK_PRESENT_LOG");
        return path && *path ? ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }();
    return fd;
}

std::uint64_t image_hash(void* renderer) {
    static const bool wanted = [] {
        const char* v = std::getenv("TOVIK_PRESENT_IMAGES");
        return v && std::strcmp(v, "1") == 0;
    }();
    if (!wanted) return 0;
    static auto size = reinterpret_cast<OutputSize>(dlsym(RTLD_DEFAULT, "SDL_GetRendererOutputSize"));
    static auto read = reinterpret_cast<ReadPixels>(dlsym(RTLD_DEFAULT, "SDL_RenderReadPixels"));
    int w = 0, h = 0;
    if (!size || !read || size(renderer, &w, &h) != 0 || w <= 0 || h <= 0) return 0;
    static std::vector<std::uint32_t> pixels;
    pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    if (read(renderer, nullptr, rgba32, pixels.data(), w * 4) != 0) return 0;
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a over the pixels, a word at a time
    for (const std::uint32_t p : pixels) hash = (hash ^ p) * 1099511628211ull;
    return hash | 1;  // never 0, which stands for "not read"
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void SDL_RenderPresent(void* renderer) {
    static auto real = reinterpret_cast<Present>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
    const int fd = log_fd();
    if (fd >= 0) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const std::uint64_t image = image_hash(renderer);
        char line[64];
        const int n = std::snprintf(line, sizeof line, "%lld %llu\n",
                                    static_cast<long long>(now.tv_sec) * 1000000000ll + now.tv_nsec,
                                    static_cast<unsigned long long>(image));
        if (n > 0) (void)!::write(fd, line, static_cast<std::size_t>(n));
    }
    if (real) real(renderer);
}
