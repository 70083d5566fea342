#pragma once
// A notification-area icon: built from RGBA pixels, with a tooltip and no menu, removed when
// released. Its events land on one process-wide queue that any thread reads without waiting. The
// icon belongs to the thread that made it: events arrive only while that thread calls pump().
#include "base/result.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class TrayEventKind { click, double_click, enter, move, leave };
enum class TrayButton { left, right, middle };
enum class TrayButtonState { down, up };

struct TrayEvent {
    TrayEventKind kind = TrayEventKind::click;
    TrayButton button = TrayButton::left;         // clicks only
    TrayButtonState state = TrayButtonState::up;  // clicks only
    bool operator==(const TrayEvent&) const = default;
};

struct TrayIconImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4, rows top to bottom
};

class TrayIcon {
public:
    virtual ~TrayIcon() = default;  // removes the icon from the notification area
    // Handles what the system sent to the icon since the last call; never blocks.
    virtual void pump() = 0;
};

// An icon image from RGBA pixels; an error text when the sizes don't match the pixels.
[[nodiscard]] base::Result<TrayIconImage, std::string> make_tray_icon_image(std::vector<std::uint8_t> rgba,
                                                                            std::uint32_t width, std::uint32_t height);

struct TrayIconOptions {
    // How long to wait for the notification-area host to accept the icon.
    std::chrono::milliseconds host_timeout{1500};
};

// Puts the icon into the notification area; an error text when there is no host to show it.
[[nodiscard]] base::Result<std::unique_ptr<TrayIcon>, std::string> create_tray_icon(
    const TrayIconImage& image, const std::string& tooltip, const TrayIconOptions& options = {});

// The next event of the process-wide queue, without waiting.
std::optional<TrayEvent> try_next_tray_event();
// Adds an event to the queue (the icon's own handlers do this; tests may too).
void push_tray_event(const TrayEvent& event);

}  // namespace platform
