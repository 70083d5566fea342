#pragma once
// The wake-up handle: any thread can make the frame loop run a frame at once, even in a long
// reactive wait. Copies share one channel into SDL's event queue; once the window layer shuts SDL
// down a wake-up does nothing, so threads that outlive the loop may keep their copy.
#include <cstdint>
#include <memory>
#include <mutex>

namespace engine {

class WakeUp {
public:
    WakeUp() = default;
    // True when the wake-up was queued.
    [[nodiscard]] bool wake() const;

    // For the window layer: opens a channel on SDL's user event type, and closes it before SDL quits.
    static WakeUp open(std::uint32_t event_type);
    void close() const;
    std::uint32_t event_type() const { return state_ ? state_->type : 0; }

private:
    struct State {
        std::mutex mutex;
        bool open = false;
        std::uint32_t type = 0;
    };
    std::shared_ptr<State> state_;
};

}  // namespace engine
