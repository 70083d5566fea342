#pragma once
// The tray and activation threads and the routine both use to put the launcher window in front.
// The threads talk to the frame loop only through shared flags and a wake-up of the frame loop.
#include "engine/app/channel.hpp"
#include "platform/named_event.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovik::core::tray {

inline constexpr const char* kWindowTitle = "Tovik Launcher";
inline constexpr const char* kShowRequestEvent = "Local\\TovikLauncherShowRequest";

// Makes the frame loop run a frame at once; failures (a loop that is gone) are ignored.
using WakeUp = std::function<void()>;

using Flag = std::shared_ptr<std::atomic<bool>>;
inline Flag make_flag() { return std::make_shared<std::atomic<bool>>(false); }

struct TrayTimings {
    std::chrono::milliseconds pass{50};  // one pass of the tray thread's loop
};

// The launcher icon (compiled into the program) at 32 x 32 RGBA; an error text when it can't be
// decoded.
std::variant<std::vector<std::uint8_t>, std::string> tray_icon_pixels(std::span<const unsigned char> png);

// Finds the launcher's own window by its exact title and shows, restores, raises and focuses it.
void bring_launcher_to_front();

// Body of the thread "tovik-tray": makes the icon, reports readiness once, then turns each release
// of the left button over the icon into bring-to-front, `clicked` and a wake-up, until `stop`.
void tray_thread_main(engine::OneshotSender<bool> ready, std::optional<WakeUp> wake, Flag stop, Flag clicked,
                      std::span<const unsigned char> icon_png, TrayTimings timings = {});

// Body of the thread "tovik-activate": each signal of the show-request event brings the window to
// the front, raises `requested` and wakes the loop; ends when a wait fails.
void activation_wait_thread(std::optional<WakeUp> wake, Flag requested, std::shared_ptr<platform::NamedEvent> event);

}  // namespace tovik::core::tray
