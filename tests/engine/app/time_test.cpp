/*
 * Checks frame time and timers without waiting on a real clock. A `ManualClock` is handed to
 * `TimePlugin`, and each `app.update()` turns the distance it was advanced since the last frame
 * into that frame's delta; timers are ticked directly with chosen durations.
 */
#include "engine/app/time.hpp"

#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/app/timer.hpp"

namespace {

using namespace engine;
using namespace std::chrono_literals;

TEST(Time, frames_read_delta_elapsed_and_the_wall_clock_from_injected_clocks) {
    ManualClock clock;
    clock.set_wall(std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000)));
    App app;
    app.add_plugin(TimePlugin(clock.clocks()));
    std::vector<float> deltas;
    app.add_systems(Update, [&deltas](Res<Time> t) { deltas.push_back(t->delta_secs()); });
    app.update();
    clock.advance(250ms);
    app.update();
    clock.advance(500ms);
    app.update();
    EXPECT_EQ(deltas, (std::vector<float>{0.0f, 0.25f, 0.5f}));
    // A reference to the live resource, so the checks after the last `advance` show what changes
    // without a new frame: the wall clock does, the delta does not.
    const Time& t = *app.world().resource<Time>();
    EXPECT_FLOAT_EQ(t.elapsed_secs(), 0.75f);
    EXPECT_EQ(t.unix_seconds(), 1'800'000'000 + 0);  // the wall clock moved 0.75 s: still the same second
    // 750 ms + 300 ms = 1050 ms, which crosses into the next whole second.
    clock.advance(300ms);
    EXPECT_EQ(t.unix_seconds(), 1'800'000'001) << "the wall clock is read afresh";
    EXPECT_EQ(t.delta(), 500ms) << "the frame delta stays until the next frame";
}

TEST(Timer, once_and_repeating) {
    struct Case {
        const char* name;
        TimerMode mode;
        std::vector<std::chrono::milliseconds> ticks;
        std::vector<bool> just_finished;
        std::vector<std::uint32_t> times;
    };
    const Case cases[] = {
        {"once finishes once", TimerMode::Once, {40ms, 60ms, 100ms}, {false, true, false}, {0, 1, 0}},
        {"repeating flips each period", TimerMode::Repeating, {100ms, 50ms, 50ms}, {true, false, true}, {1, 0, 1}},
        {"repeating flips once when a tick spans several periods",
         TimerMode::Repeating,
         {350ms, 40ms},
         {true, false},
         {3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Timer timer(100ms, c.mode);
        // The ticks of a case add up on one timer: 350 ms gives three periods with 50 ms left, and
        // 40 ms more reaches only 90 ms, so nothing finishes.
        for (std::size_t i = 0; i < c.ticks.size(); ++i) {
            timer.tick(c.ticks[i]);
            EXPECT_EQ(timer.just_finished(), c.just_finished[i]) << "tick " << i;
            EXPECT_EQ(timer.times_finished_this_tick(), c.times[i]) << "tick " << i;
        }
    }
    Timer repeating(100ms, TimerMode::Repeating);
    repeating.tick(350ms);
    EXPECT_EQ(repeating.elapsed(), 50ms) << "the remainder carries over";
    Timer once(100ms, TimerMode::Once);
    once.tick(250ms);
    EXPECT_TRUE(once.finished());
    // The 150 ms of overshoot is dropped: the remaining time stops at zero and does not go
    // negative.
    EXPECT_EQ(once.remaining(), 0ms);
}

}  // namespace
