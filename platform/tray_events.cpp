// The process-wide queue of the notification-area icon's events, filled by either system's icon
// and drained by the launcher once a frame.
#include "platform/tray_icon.hpp"

#include <deque>
#include <mutex>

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
