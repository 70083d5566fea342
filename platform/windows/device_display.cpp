// The current display mode on Windows: the default display device's current settings. The
// environment of the interface plays no part; there is always a window station to ask.
#include "platform/device_facts.hpp"
#include "platform/windows/win32.hpp"

#include <algorithm>

namespace platform::device {

std::optional<DisplayMode> read_display_mode(const EnvLookup&) {
    DEVMODEW mode{};
    // The system tells the structure's versions apart by this size; 220 is the one with the
    // display fields.
    static_assert(sizeof(DEVMODEW) == 220);
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode)) return std::nullopt;
    return DisplayMode{mode.dmPelsWidth, mode.dmPelsHeight, mode.dmDisplayFrequency};
}

}  // namespace platform::device
