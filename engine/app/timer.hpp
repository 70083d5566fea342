/*
 * Adds up the time passed to tick() and turns it into finish flags, a count and a progress
 * fraction. Nothing here reads a clock: time moves only through tick(), and its results hold until
 * the next tick() or reset().
 */
#pragma once
// Timers ticked by the frame's delta. A repeating timer reports just_finished once per tick even when
// the delta spans several periods (times_finished_this_tick says how many).
#include <chrono>
#include <cstdint>

namespace engine {

enum class TimerMode { Once, Repeating };

class Timer {
public:
    using Duration = std::chrono::nanoseconds;

    Timer() = default;
    Timer(Duration duration, TimerMode mode) : duration_(duration), mode_(mode) {}
    static Timer from_seconds(double seconds, TimerMode mode) {
        return Timer(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds)), mode);
    }

    Timer& tick(Duration delta) {
        // Cleared ahead of the pause check, so a paused timer does not repeat its last finish.
        just_finished_ = false;
        times_ = 0;
        if (paused_) return *this;
        if (mode_ == TimerMode::Once) {
            // A finished one-shot stops accumulating and stays quiet until reset().
            if (finished_) return *this;
            elapsed_ += delta;
            if (elapsed_ >= duration_) {
                elapsed_ = duration_;
                finished_ = just_finished_ = true;
                times_ = 1;
            }
            return *this;
        }
        elapsed_ += delta;
        finished_ = false;
        if (elapsed_ >= duration_) {
            // A zero period would divide by zero below, so it counts as one finish per tick.
            if (duration_.count() <= 0) {
                times_ = 1;
                elapsed_ = Duration::zero();
            } else {
                // The remainder carries over: with a 100 ms period, 30 ms elapsed and a 250 ms
                // delta, 280 ms gives 2 finishes and leaves 80 ms.
                times_ = static_cast<std::uint32_t>(elapsed_ / duration_);
                elapsed_ %= duration_;
            }
            finished_ = just_finished_ = true;
        }
        return *this;
    }

    bool finished() const { return finished_; }
    bool just_finished() const { return just_finished_; }
    std::uint32_t times_finished_this_tick() const { return times_; }
    Duration elapsed() const { return elapsed_; }
    Duration duration() const { return duration_; }
    Duration remaining() const { return duration_ - elapsed_; }
    float fraction() const {
        return duration_.count() <= 0
                   ? 1.0f
                   : static_cast<float>(static_cast<double>(elapsed_.count()) / static_cast<double>(duration_.count()));
    }
    TimerMode mode() const { return mode_; }
    void set_duration(Duration d) { duration_ = d; }
    void pause() { paused_ = true; }
    void unpause() { paused_ = false; }
    bool paused() const { return paused_; }
    // Keeps the pause, so a paused timer still needs unpause().
    void reset() {
        elapsed_ = Duration::zero();
        finished_ = just_finished_ = false;
        times_ = 0;
    }

private:
    Duration duration_{};
    Duration elapsed_{};
    TimerMode mode_ = TimerMode::Once;
    // Lasts until reset() for a one-shot; each unpaused tick recomputes it for a repeating timer.
    bool finished_ = false;
    bool just_finished_ = false;
    bool paused_ = false;
    std::uint32_t times_ = 0;
};

}  // namespace engine
