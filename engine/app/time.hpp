#pragma once
// Frame time. Time is a resource updated once at the start of every frame from its clocks; tests
// inject a ManualClock so that delta, elapsed, now and the wall clock are whatever they set.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace engine {

struct Clocks {
    std::function<std::chrono::steady_clock::time_point()> monotonic;
    std::function<std::chrono::system_clock::time_point()> wall;

    static Clocks system() {
        return Clocks{[] { return std::chrono::steady_clock::now(); }, [] { return std::chrono::system_clock::now(); }};
    }
};

// A clock that moves only when told to; copies share the same instant.
class ManualClock {
public:
    ManualClock() : state_(std::make_shared<State>()) {}

    void advance(std::chrono::nanoseconds d) {
        std::lock_guard lock(state_->mutex);
        state_->monotonic += d;
        state_->wall += std::chrono::duration_cast<std::chrono::system_clock::duration>(d);
    }
    void set_wall(std::chrono::system_clock::time_point t) {
        std::lock_guard lock(state_->mutex);
        state_->wall = t;
    }
    Clocks clocks() const {
        auto s = state_;
        return Clocks{[s] {
                          std::lock_guard lock(s->mutex);
                          return s->monotonic;
                      },
                      [s] {
                          std::lock_guard lock(s->mutex);
                          return s->wall;
                      }};
    }

private:
    struct State {
        std::mutex mutex;
        std::chrono::steady_clock::time_point monotonic{std::chrono::hours(1)};
        std::chrono::system_clock::time_point wall{std::chrono::seconds(1'700'000'000)};
    };
    std::shared_ptr<State> state_;
};

class Time {
public:
    using Duration = std::chrono::nanoseconds;

    explicit Time(Clocks clocks = Clocks::system()) : clocks_(std::move(clocks)) {
        start_ = last_ = clocks_.monotonic();
    }

    // Samples the clock: the delta is the time since the previous update (zero on the first frame).
    void update() {
        auto now = clocks_.monotonic();
        delta_ = first_ ? Duration::zero() : std::chrono::duration_cast<Duration>(now - last_);
        first_ = false;
        last_ = now;
        elapsed_ns_ = static_cast<std::uint64_t>(elapsed().count());
    }

    Duration delta() const { return delta_; }
    float delta_secs() const { return std::chrono::duration<float>(delta_).count(); }
    Duration elapsed() const { return std::chrono::duration_cast<Duration>(last_ - start_); }
    float elapsed_secs() const { return std::chrono::duration<float>(elapsed()).count(); }
    // elapsed() as a counter, for what compares it without calling in (a gated system's alarm).
    const std::uint64_t* elapsed_ns_ptr() const { return &elapsed_ns_; }
    // The monotonic instant of this frame's update.
    std::chrono::steady_clock::time_point now() const { return last_; }
    // The wall clock, read afresh.
    std::chrono::system_clock::time_point wall_now() const { return clocks_.wall(); }
    std::int64_t unix_seconds() const {
        return std::chrono::duration_cast<std::chrono::seconds>(clocks_.wall().time_since_epoch()).count();
    }

private:
    Clocks clocks_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_;
    Duration delta_{};
    std::uint64_t elapsed_ns_ = 0;
    bool first_ = true;
};

}  // namespace engine
