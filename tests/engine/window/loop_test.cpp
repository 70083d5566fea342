/*
 * Checks how the frame loop decides whether to wait for the next frame and what may end that wait.
 * The first tests cover the default update modes and the sorting of SDL events into window, user
 * and device kinds. The fixture then runs real waits on SDL's event queue: an event is pushed or a
 * wake-up sent, and the test looks at how the wait ended and which events it handed back. The last
 * tests send a wake-up from another thread and after closing.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/window/plugin.hpp"

namespace {

using namespace engine;
using namespace std::chrono_literals;
using End = FrameWait::End;

TEST(UpdateSettings, defaults_run_continuously_while_focused_and_wake_for_user_and_window_events_otherwise) {
    UpdateSettings s;
    EXPECT_TRUE(s.mode(true).is_continuous());
    const UpdateMode& unfocused = s.mode(false);
    EXPECT_EQ(unfocused.kind, UpdateMode::Kind::Reactive);
    // This is a sixtieth of a second, rounded to whole nanoseconds.
    EXPECT_EQ(unfocused.wait, std::chrono::nanoseconds(16'666'667));
    EXPECT_TRUE(unfocused.ends_wait(LoopEvent::User));
    EXPECT_TRUE(unfocused.ends_wait(LoopEvent::Window));
    EXPECT_FALSE(unfocused.ends_wait(LoopEvent::Device));
}

TEST(UpdateSettings, sdl_events_are_sorted_into_window_user_and_device_kinds) {
    // Any number in SDL's user range will do here, since classify_event is told which type means a
    // wake-up.
    const std::uint32_t wake = SDL_USEREVENT + 3;
    struct Row {
        Uint32 type;
        // Empty for the poll sentinel, a marker SDL puts into its own queue, which must not count
        // as an event of any kind.
        std::optional<LoopEvent> kind;
    };
    const Row rows[] = {{SDL_WINDOWEVENT, LoopEvent::Window},
                        {SDL_KEYDOWN, LoopEvent::Window},
                        {SDL_TEXTINPUT, LoopEvent::Window},
                        {SDL_MOUSEMOTION, LoopEvent::Window},
                        {SDL_MOUSEWHEEL, LoopEvent::Window},
                        {SDL_QUIT, LoopEvent::Window},
                        {wake, LoopEvent::User},
                        {SDL_CONTROLLERBUTTONDOWN, LoopEvent::Device},
                        {SDL_FINGERDOWN, LoopEvent::Device},
                        {SDL_AUDIODEVICEADDED, LoopEvent::Device},
                        {SDL_POLLSENTINEL, std::nullopt}};
    for (const auto& r : rows) {
        SDL_Event e{};
        e.type = r.type;
        EXPECT_EQ(classify_event(e, wake), r.kind) << r.type;
    }
}

// SDL's event queue on the offscreen driver, with the wake-up event type registered.
class Waits : public ::testing::Test {
protected:
    void SetUp() override {
        // The hint has to be set before SDL_Init, which is where the video driver is chosen.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        wake = WakeUp::open(SDL_RegisterEvents(1));
    }
    void TearDown() override {
        // The wake-up is closed while SDL is still running, so that no copy of it pushes into a
        // queue that SDL_Quit has taken down.
        wake.close();
        SDL_Quit();
    }
    FrameWait wait(const UpdateMode& mode, std::chrono::milliseconds for_at_most) {
        // The limit is passed as a point in time, counted from this call, and the events met while
        // waiting are collected in taken.
        return wait_for_frame(mode, std::chrono::steady_clock::now() + for_at_most, wake.event_type(), taken);
    }
    static void push(Uint32 type) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_WINDOWEVENT) e.window.event = SDL_WINDOWEVENT_EXPOSED;
        SDL_PushEvent(&e);
    }
    WakeUp wake;
    std::vector<SDL_Event> taken;
};

TEST_F(Waits, a_continuous_mode_never_waits) { EXPECT_EQ(wait(UpdateMode::continuous(), 10s).end, End::NoWait); }

TEST_F(Waits, a_reactive_wait_without_events_times_out) {
    EXPECT_EQ(wait(UpdateMode::reactive(20ms), 20ms).end, End::TimedOut);
    EXPECT_TRUE(taken.empty());
}

TEST_F(Waits, events_end_the_wait_only_when_the_mode_reacts_to_their_kind) {
    struct Row {
        const char* name;
        UpdateMode mode;
        // Zero can stand for a wake-up because it is no event type SDL sends; the registered type
        // is known only at run time.
        Uint32 pushed;  // 0: a wake-up
        End end;
    };
    UpdateMode only_window = UpdateMode::reactive(30ms);
    only_window.react_to_user_events = false;
    UpdateMode only_user = UpdateMode::reactive(30ms);
    only_user.react_to_window_events = false;
    UpdateMode only_device = UpdateMode::reactive(30ms);
    only_device.react_to_window_events = only_device.react_to_user_events = false;
    // Rows expected to time out wait just 30ms, which keeps the test quick. The 10s rows would be
    // noticeably slow if their event failed to end the wait.
    const Row rows[] = {
        {"wake-up, low power", UpdateMode::reactive_low_power(10s), 0, End::Event},
        {"window event, low power", UpdateMode::reactive_low_power(10s), SDL_WINDOWEVENT, End::Event},
        {"key, low power", UpdateMode::reactive_low_power(10s), SDL_KEYDOWN, End::Event},
        {"device event, low power", UpdateMode::reactive_low_power(30ms), SDL_CONTROLLERDEVICEADDED, End::TimedOut},
        {"device event, reacting to devices", only_device, SDL_CONTROLLERDEVICEADDED, End::Event},
        {"wake-up, not reacting to user events", only_window, 0, End::TimedOut},
        {"window event, not reacting to window events", only_user, SDL_WINDOWEVENT, End::TimedOut},
    };
    for (const auto& r : rows) {
        // Emptied for each row, so that the single event expected below is the one sent for this
        // row.
        taken.clear();
        if (r.pushed == 0) {
            ASSERT_TRUE(wake.wake());
        } else {
            push(r.pushed);
        }
        FrameWait w = wait(r.mode, std::chrono::duration_cast<std::chrono::milliseconds>(r.mode.wait));
        EXPECT_EQ(w.end, r.end) << r.name;
        // Whether or not it ended the wait, the event is handed on to the frame.
        ASSERT_EQ(taken.size(), 1u) << r.name;
        EXPECT_EQ(taken[0].type, r.pushed == 0 ? wake.event_type() : r.pushed) << r.name;
    }
}

TEST_F(Waits, a_wake_up_from_another_thread_ends_a_long_wait) {
    // The thread gets its own copy of the wake-up. The delay gives the main thread time to be
    // waiting already when the wake-up arrives.
    std::thread other([w = wake] {
        std::this_thread::sleep_for(50ms);
        (void)w.wake();  // the end of the wait below shows whether it arrived
    });
    FrameWait w = wait(UpdateMode::reactive_low_power(60s), 60s);
    // Joined before the checks, because destroying a thread that is still joinable ends the
    // program.
    other.join();
    EXPECT_EQ(w.end, End::Event);
    EXPECT_EQ(w.by, LoopEvent::User);
}

TEST_F(Waits, a_wake_up_after_shutdown_does_nothing) {
    // The copy is made before closing, so the check shows that closing one handle reaches the
    // others too.
    WakeUp copy = wake;
    wake.close();
    EXPECT_FALSE(copy.wake());
    EXPECT_FALSE(WakeUp().wake());
}

}  // namespace
