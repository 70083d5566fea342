#pragma once
// TimeAlarm: the frame clock for a system registered with when_inputs_change(). Through Res<Time>
// such a system would run every frame, since the clock moves every frame; through a TimeAlarm the
// clock wakes it only once the moment its latest run asked for has come (or sooner, when another
// input changed). A run that asks for nothing is not woken by the clock at all, so a system with
// nothing counting down sleeps. Elsewhere it is simply the clock.
//
// A skipped frame's delta never reaches the system: what it accumulates it takes from
// since_last_run(), the time since its previous run.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "engine/app/system.hpp"
#include "engine/app/time.hpp"

namespace engine {

struct AlarmState {
    // The run is due once Time's elapsed nanoseconds exceed this.
    std::uint64_t due = std::numeric_limits<std::uint64_t>::max();
    std::optional<Time::Duration> last_run_elapsed;
};

class TimeAlarm {
public:
    TimeAlarm(const Time* time, AlarmState* state) : time_(time), state_(state) {
        since_last_ = state_->last_run_elapsed ? time_->elapsed() - *state_->last_run_elapsed : time_->delta();
        state_->last_run_elapsed = time_->elapsed();
        state_->due = std::numeric_limits<std::uint64_t>::max();
    }

    const Time& operator*() const { return *time_; }
    const Time* operator->() const { return time_; }

    // The time since this system's previous run (the frame's delta on its first).
    Time::Duration since_last_run() const { return since_last_; }

    // Asks for a run once Time::elapsed() has reached `elapsed`. Each run asks afresh: what an
    // earlier run asked is forgotten, and the earliest request of a run wins.
    void wake_at(Time::Duration elapsed) {
        auto at = static_cast<std::uint64_t>(std::max<std::int64_t>(elapsed.count(), 1));
        state_->due = std::min(state_->due, at - 1);
    }
    void wake_after(Time::Duration delay) { wake_at(time_->elapsed() + std::max(delay, Time::Duration::zero())); }
    // Asks for the next frame: for a system with something running that follows the clock closely.
    void wake_next_frame() { wake_at(time_->elapsed() + Time::Duration(1)); }

private:
    const Time* time_;
    AlarmState* state_;
    Time::Duration since_last_{};
};

template <>
struct SystemParam<TimeAlarm> {
    using State = AlarmState;
    static constexpr bool deferred = false;
    static State init(World&) { return {}; }
    static bool available(State&, World& w, ParamContext& ctx) {
        if (w.has_resource<Time>()) return true;
        ctx.missing = type_name<Time>();
        return false;
    }
    static TimeAlarm fetch(State& s, World& w, RunTicks) { return TimeAlarm(w.resource<Time>(), &s); }
    static void apply(State&, World&) {}
    // Not the clock's change ticks: only its elapsed counter against the requested moment.
    static bool watch(State& s, World& w, Watches& out) {
        if (const Time* time = w.resource<Time>()) out.push_back(Watch{time->elapsed_ns_ptr(), &s.due, Watch::Kind::Clock});
        return true;
    }
};

}  // namespace engine
