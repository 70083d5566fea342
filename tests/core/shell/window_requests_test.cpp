#include "core/shell/tray.hpp"

#include "engine/app/app.hpp"
#include "engine/log/log.hpp"
#include "engine/window/window.hpp"
#include "platform/process_info.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;
using engine::MinimizeRequest;
using engine::log::Level;
namespace tray = tovik::core::tray;

struct Shows {
    int count = 0;
};
// Runs in PostUpdate, so it counts shows sent earlier in the same frame. Reading the events
// through its own reader does not take them away from the plug-in.
void count_shows(engine::EventReader<tray::ShowLauncher> shows, engine::ResMut<Shows> n) {
    for (const auto& e : shows.read()) {
        (void)e;
        ++n->count;
    }
}

// How the stand-in tray thread answers.
enum class Answer { ready, fails, silent, cannot_start };

// The starter callback captures this object's address, so a Launcher has to stay where it was
// built and must not be copied or moved.
struct Launcher {
    engine::App app;
    engine::Entity window;
    // Read at the moment a tray thread is started, so a test can change it between two hides of
    // the same fixture.
    Answer answer = Answer::ready;
    int started = 0;
    // One stop flag per start attempt, in order. It is recorded before the answer is chosen, so a
    // start that fails leaves an entry as well.
    std::vector<tray::Flag> stops;
    std::vector<engine::OneshotSender<bool>> silent_threads;  // keep unanswered senders alive

    Launcher() {
        // These short limits keep the silent case quick, since a tray thread that does not answer
        // has to be waited for.
        app.insert_resource(tray::TrayTimings{1ms, 50ms, 250ms});
        app.insert_resource(tray::TrayThreadStarter{
            [this](engine::OneshotSender<bool> ready, auto, tray::Flag stop, auto) -> base::Result<void, std::string> {
                ++started;
                stops.push_back(stop);
                switch (answer) {
                    case Answer::ready: ready.send(true); break;
                    case Answer::fails: ready.send(false); break;
                    // Dropping the sender would close the channel and count as an answer. Keeping
                    // it alive makes the plug-in run into its time limit instead.
                    case Answer::silent: silent_threads.push_back(std::move(ready)); break;
                    case Answer::cannot_start: return base::unexpected(std::string("Resource temporarily unavailable"));
                }
                return {};
            }});
        app.add_plugin(tray::TrayPlugin());
        app.init_resource<Shows>();
        app.add_systems(engine::PostUpdate, count_shows);
        // The window has to exist before the first update, because a start with the tray switch
        // hides it in that very frame.
        window = app.world().spawn(engine::Window{}, engine::PrimaryWindow{});
        app.update();
    }
    // Looks the component up on each call, so no reference is kept across a frame in which the
    // world may change.
    engine::Window& w() { return *app.world().get_mut<engine::Window>(window); }
    tray::LauncherTray& tray_res() { return *app.world().resource_mut<tray::LauncherTray>(); }
    engine::UpdateSettings& settings() { return *app.world().resource_mut<engine::UpdateSettings>(); }
    void send_hide() { app.world().send_event(tray::HideToTray{}); }
    void send_show() { app.world().send_event(tray::ShowLauncher{}); }
    void frame() {
        // Clears the request first, so what a test reads after the frame was asked for in that
        // frame and is not left from an earlier one.
        w().minimize_request = MinimizeRequest::None;
        app.update();
    }
};

// What the settings must be while hidden. The 250 ms matches the last value of the fixture's
// TrayTimings, so change the two together.
const engine::UpdateSettings kHidden{engine::UpdateMode::reactive_low_power(250ms),
                                     engine::UpdateMode::reactive_low_power(250ms)};

TEST(WindowRequests, the_activation_thread_is_stopped_and_joined_with_the_app) {
    tray::Flag requested;
    {
        Launcher l;
        // This copy outlives the fixture and makes two owners together with the resource. A count
        // above two therefore means that the thread holds one too.
        requested = l.tray_res().activation_requested;
        ASSERT_TRUE(requested) << "no activation thread was started";
        EXPECT_GT(requested.use_count(), 2) << "the thread holds the flag while it waits";
    }
    EXPECT_EQ(requested.use_count(), 1) << "the thread let go of the flag: it ended before the app was gone";
}

TEST(WindowRequests, a_show_in_the_same_frame_as_a_hide_wins) {
    Launcher l;
    l.send_hide();
    // Sent after the hide but handled in the same frame. The hide is dropped entirely: no tray
    // thread starts, and the second frame shows that it was not merely postponed.
    l.send_show();
    l.frame();
    EXPECT_EQ(l.started, 0);
    EXPECT_TRUE(l.w().visible);
    EXPECT_EQ(l.w().minimize_request, MinimizeRequest::Restore);
    EXPECT_TRUE(l.w().focused);
    l.frame();
    EXPECT_TRUE(l.w().visible) << "the hide is not carried out later";
}

TEST(WindowRequests, hides_start_one_tray_thread_and_a_show_restores_the_settings_of_before_the_first) {
    Launcher l;
    // Taken before the first hide. If a repeated hide saved the settings again, it would store the
    // hidden ones and the later show would restore those.
    const engine::UpdateSettings before = l.settings();
    l.send_hide();
    l.send_hide();
    l.frame();
    EXPECT_EQ(l.started, 1);
    EXPECT_FALSE(l.w().visible);
    EXPECT_EQ(l.settings(), kHidden);
    ASSERT_TRUE(l.tray_res().tray);

    l.send_hide();
    l.frame();
    EXPECT_EQ(l.started, 1) << "already hidden: no second thread";
    EXPECT_EQ(l.settings(), kHidden);

    l.send_show();
    l.frame();
    EXPECT_TRUE(l.w().visible);
    EXPECT_EQ(l.settings(), before);
    EXPECT_FALSE(l.tray_res().tray);
    EXPECT_TRUE(l.stops[0]->load()) << "the tray thread is told to remove its icon";
}

TEST(WindowRequests, a_show_while_shown_changes_no_settings) {
    Launcher l;
    // A value set by the test makes the comparison meaningful: a show that wrote back default or
    // saved settings would be noticed here.
    l.settings().focused_mode = engine::UpdateMode::reactive(5ms);
    const engine::UpdateSettings before = l.settings();
    l.w().focused = false;
    l.send_show();
    l.frame();
    EXPECT_TRUE(l.w().visible);
    EXPECT_TRUE(l.w().focused);
    EXPECT_EQ(l.w().minimize_request, MinimizeRequest::Restore);
    EXPECT_EQ(l.settings(), before);
}

// Three ways of getting no tray end alike: window still visible, minimise requested, settings
// untouched and no handle kept. The same fixture then hides properly once the answer is ready, so
// a failure leaves nothing behind that blocks a retry.
TEST(WindowRequests, without_a_tray_the_window_is_minimised_and_a_later_hide_tries_again) {
    struct Case {
        Answer answer;
        const char* log;
    };
    for (const Case& c :
         {Case{Answer::fails, nullptr}, Case{Answer::silent, nullptr},
          Case{Answer::cannot_start, "Tray thread failed to start: Resource temporarily unavailable"}}) {
        // Declared before the fixture so that it is listening during the first frame as well as
        // during the hide.
        engine::log::Capture log;
        Launcher l;
        l.answer = c.answer;
        const engine::UpdateSettings before = l.settings();
        l.send_hide();
        l.frame();
        EXPECT_TRUE(l.w().visible);
        EXPECT_EQ(l.w().minimize_request, MinimizeRequest::Minimize);
        EXPECT_EQ(l.settings(), before);
        EXPECT_FALSE(l.tray_res().tray);
        if (c.log) {
            EXPECT_TRUE(log.contains(Level::warning, c.log));
        }
        // When the start itself failed there is no thread to tell, so the stop flag is checked for
        // the other two cases.
        if (c.answer != Answer::cannot_start) {
            EXPECT_TRUE(l.stops.back()->load()) << "a late tray thread removes its icon at once";
        }
        l.answer = Answer::ready;
        l.send_hide();
        l.frame();
        EXPECT_FALSE(l.w().visible);
        EXPECT_TRUE(l.tray_res().tray);
    }
}

TEST(WindowRequests, a_click_and_an_activation_in_one_frame_give_one_show) {
    Launcher l;
    l.send_hide();
    l.frame();
    ASSERT_TRUE(l.tray_res().tray);
    // Resets the count so that the checks below cover this click and activation alone.
    l.app.world().resource_mut<Shows>()->count = 0;
    l.tray_res().tray->clicked()->store(true);
    // Without an activation thread the flag is empty; a hand-made one lets the test raise the
    // request all the same.
    if (!l.tray_res().activation_requested) l.tray_res().activation_requested = tray::make_flag();
    l.tray_res().activation_requested->store(true);
    l.frame();
    EXPECT_EQ(l.app.world().resource<Shows>()->count, 1);
    EXPECT_TRUE(l.w().visible) << "the show is applied in the same frame";
    EXPECT_FALSE(l.tray_res().activation_requested->load());
    // A second frame with nothing new must not count again, which would happen if either flag had
    // been left raised.
    l.frame();
    EXPECT_EQ(l.app.world().resource<Shows>()->count, 1);
}

// The poll sleeps between posts. A second launcher's show request raises the flag on the activation
// thread, with no frame loop to wake here: the raise itself must wake the poll, as often as it comes.
TEST(WindowRequests, show_requests_from_another_launcher_each_give_a_show_after_quiet_frames) {
    Launcher l;
    ASSERT_TRUE(l.app.world().resource<tray::LauncherTray>()->activation_requested) << "no activation thread";
    const auto shows = [&] { return l.app.world().resource<Shows>()->count; };
    for (int request = 1; request <= 2; ++request) {
        SCOPED_TRACE(request);
        for (int i = 0; i < 3; ++i) l.app.update();
        // Before request 1 the count must be 0 and before request 2 it must be 1, so the quiet
        // frames added no show of their own.
        ASSERT_EQ(shows(), request - 1);
        ASSERT_TRUE(platform::set_named_event(tray::kShowRequestEvent));
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        // The signal passes through another thread, so the number of frames it takes is unknown.
        // Frames are run until the show arrives or five seconds are over.
        while (shows() < request && std::chrono::steady_clock::now() < deadline) {
            l.app.update();
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_EQ(shows(), request);
    }
}

TEST(WindowRequests, letting_go_of_the_tray_handle_stops_its_thread) {
    auto stop = tray::make_flag();
    {
        // The handle shares the stop flag with the test, which can still read it after the handle
        // is destroyed.
        tray::TrayHandle handle(stop, tray::make_flag());
        EXPECT_FALSE(stop->load());
    }
    EXPECT_TRUE(stop->load());
}

TEST(WindowRequests, the_tray_switch_hides_the_window_in_the_first_frame) {
    const char* argv[] = {"tovik_launcher", "--other", "--tray"};
    // The arguments are process-wide and are read during the first frame, so they are set before
    // the fixture is built. The switch comes last here to show that it is found behind other
    // arguments.
    platform::set_arguments(3, argv);
    EXPECT_TRUE(tray::started_with_tray_flag());
    Launcher l;  // its first frame has run
    EXPECT_FALSE(l.w().visible);
    EXPECT_EQ(l.started, 1);
    // The match is exact: another letter case or a single dash does not count.
    for (const char* wrong : {"--TRAY", "-tray"}) {
        const char* args[] = {"tovik_launcher", wrong};
        platform::set_arguments(2, args);
        EXPECT_FALSE(tray::started_with_tray_flag()) << wrong;
    }
    // Leaves just the program name, so tests that run later in this process do not start hidden.
    platform::set_arguments(1, argv);
}

}  // namespace
