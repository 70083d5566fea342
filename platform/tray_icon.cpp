// What both systems' notification-area icons share: the icon image, and the process-wide queue of
// the icon's events, filled by either system's icon and drained by the launcher once a frame.
#include "platform/tray_icon.hpp"

#include <deque>
#include <mutex>
#include <utility>

namespace platform {
namespace {

struct EventQueue {
    std::mutex mutex;
    std::deque<TrayEvent> events;
};

EventQueue& queue() {
    static EventQueue q;
    return q;
}

}  // namespace

base::Result<TrayIconImage, std::string> make_tray_icon_image(std::vector<std::uint8_t> rgba, std::uint32_t width,
                                                              std::uint32_t height) {
    if (width == 0 || height == 0 || rgba.size() != static_cast<std::size_t>(width) * height * 4) {
        return base::unexpected(std::string("the icon's pixels do not match its size"));
    }
    return TrayIconImage{width, height, std::move(rgba)};
}

std::optional<TrayEvent> try_next_tray_event() {
    std::lock_guard lock(queue().mutex);
    if (queue().events.empty()) return std::nullopt;
    TrayEvent e = queue().events.front();
    queue().events.pop_front();
    return e;
}

void push_tray_event(const TrayEvent& event) {
    std::lock_guard lock(queue().mutex);
    queue().events.push_back(event);
}

}  // namespace platform
