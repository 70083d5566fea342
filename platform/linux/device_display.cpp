// The current display mode through the X server's RandR extension.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/device_facts.hpp"

namespace platform::device {
namespace {

// The deleters from here on tie each Xlib and RandR object to a unique_ptr, so every early return
// below releases what was already fetched; unique_ptr does not call them for null.
struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
struct ResourcesFree {
    void operator()(XRRScreenResources* r) const { XRRFreeScreenResources(r); }
};
struct OutputFree {
    void operator()(XRROutputInfo* o) const { XRRFreeOutputInfo(o); }
};
struct CrtcFree {
    void operator()(XRRCrtcInfo* c) const { XRRFreeCrtcInfo(c); }
};

// Refresh rate in whole hertz: pixel clock divided by the pixels of one full scan, blanking
// included. A clock of 148500000 with totals of 2200 by 1125 gives 60. Double scan draws each line
// twice and interlace sends half the lines per pass, hence the adjustments. Zero means the rate
// cannot be derived.
std::uint32_t refresh_of(const XRRModeInfo& mode) {
    double lines = mode.vTotal;
    if (mode.modeFlags & RR_DoubleScan) lines *= 2;
    if (mode.modeFlags & RR_Interlace) lines /= 2;
    if (mode.hTotal == 0 || lines <= 0) return 0;
    return static_cast<std::uint32_t>(std::lround(static_cast<double>(mode.dotClock) / (mode.hTotal * lines)));
}

}  // namespace

std::optional<DisplayMode> read_display_mode(const EnvLookup& env) {
    const auto name = env("DISPLAY");
    if (!name || name->empty()) return std::nullopt;
    // Declared before the other owners, so the connection is closed last, after the replies
    // obtained through it are freed.
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(name->c_str()));
    if (!display) return std::nullopt;
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    // The primary output and the "current" resources query used below both need RandR 1.3.
    if (!XRRQueryExtension(display.get(), &event_base, &error_base) ||
        !XRRQueryVersion(display.get(), &major, &minor) || (major == 1 && minor < 3)) {
        return std::nullopt;
    }
    const Window root = DefaultRootWindow(display.get());
    const std::unique_ptr<XRRScreenResources, ResourcesFree> resources(
        XRRGetScreenResourcesCurrent(display.get(), root));
    if (!resources) return std::nullopt;

    // The primary output stands for the default display device; without one, the first lit output.
    std::vector<RROutput> outputs;
    // The primary is then in the list twice, which is harmless: its second entry is reached only
    // if the first gave no mode.
    if (const RROutput primary = XRRGetOutputPrimary(display.get(), root)) outputs.push_back(primary);
    outputs.insert(outputs.end(), resources->outputs, resources->outputs + resources->noutput);
    for (const RROutput id : outputs) {
        const std::unique_ptr<XRROutputInfo, OutputFree> output(XRRGetOutputInfo(display.get(), resources.get(), id));
        if (!output || output->connection != RR_Connected || output->crtc == 0) continue;
        const std::unique_ptr<XRRCrtcInfo, CrtcFree> crtc(XRRGetCrtcInfo(display.get(), resources.get(), output->crtc));
        if (!crtc || crtc->mode == 0) continue;
        for (int m = 0; m < resources->nmode; ++m) {
            const XRRModeInfo& mode = resources->modes[m];
            // The size comes from the CRTC, so it follows rotation: a 1920 by 1080 mode turned
            // sideways reads 1080 by 1920.
            if (mode.id == crtc->mode) return DisplayMode{crtc->width, crtc->height, refresh_of(mode)};
        }
    }
    return std::nullopt;
}

}  // namespace platform::device
