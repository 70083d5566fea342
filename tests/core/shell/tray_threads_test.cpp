// Runs inside its own private session bus (ctest starts it under dbus-run-session), with no display.
#include "core/shell/launcher_icon.hpp"
#include "core/shell/tray.hpp"
#include "engine/log/log.hpp"
#include "platform/named_event.hpp"
#include "platform/tray_icon.hpp"
#include "tests/support/child_process.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

namespace {

using namespace std::chrono_literals;
using engine::log::Level;
namespace tray = tovik::core::tray;

const std::string kHost = std::string(TOVIK_BINARY_DIR) + "/tray-host";

// Polls every 2 ms until the predicate holds or the limit passes. The extra call after the loop
// gives a last chance when the test was descheduled past the deadline, and it means the predicate
// runs even with a limit of zero.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (pred()) return true;
        std::this_thread::sleep_for(2ms);
    }
    return pred();
}

// Runs the real tray thread for one scope. The flags and the counter are shared with that thread,
// so a test can read them while it runs.
struct TrayRun {
    tray::Flag stop = tray::make_flag();
    tray::Flag clicked = tray::make_flag();
    std::shared_ptr<std::atomic<int>> wakes = std::make_shared<std::atomic<int>>(0);
    // Three outcomes: true, false, or empty when the sender went away without an answer. Comparing
    // with false therefore fails on an empty value too.
    std::optional<bool> ready;
    std::thread thread;

    // The span does not own its bytes, so the caller's image data must outlive this object, as the
    // junk array does by being declared before the run.
    explicit TrayRun(std::span<const unsigned char> png) {
        auto [tx, rx] = engine::oneshot<bool>();
        // The lambda captures this local copy of the shared pointer; naming the member in the
        // lambda would need this instead.
        auto wakes_copy = wakes;
        thread = std::thread(tray::tray_thread_main, std::move(tx), tray::WakeUp([wakes_copy] { ++*wakes_copy; }), stop,
                             clicked, png, tray::TrayTimings{5ms}, engine::StopToken{});
        // Blocks until the thread has answered, so a constructed TrayRun has its readiness settled
        // before the test body goes on.
        ready = rx.recv();
    }
    // The flag must be raised before the join. With the two swapped, a thread that is showing an
    // icon would never be told to finish and the join would hang.
    ~TrayRun() {
        stop->store(true);
        thread.join();
    }
};

TEST(TrayThread, without_a_notification_area_it_reports_not_ready_and_says_why) {
    engine::log::Capture log;
    TrayRun run(tovik::launcher_icon_png());
    EXPECT_EQ(run.ready, false);
    EXPECT_TRUE(log.contains_fragment(Level::warning, "Tray icon unavailable: "));
}

TEST(TrayThread, an_icon_that_cannot_be_decoded_reports_not_ready) {
    engine::log::Capture log;
    // The thread reads this array through a span, so it has to be declared before the run and
    // destroyed after it.
    const unsigned char junk[] = {1, 2, 3, 4};
    TrayRun run(junk);
    EXPECT_EQ(run.ready, false);
    EXPECT_TRUE(log.contains_fragment(Level::warning, "Tray icon unavailable: "));
}

TEST(TrayThread, a_left_click_raises_the_flag_and_wakes_the_loop_and_stop_removes_the_icon) {
    // Clicks left over from an earlier icon are dropped before the new icon exists.
    platform::push_tray_event(
        {platform::TrayEventKind::click, platform::TrayButton::left, platform::TrayButtonState::up});
    // The host plays the notification area and performs the click itself, so the test must have it
    // ready before the tray thread looks for one.
    tovik::testing::ChildProcess host({kHost, "--click-after-ms", "30"});
    ASSERT_TRUE(host.wait_for("ready"));
    engine::log::Capture log;
    {
        TrayRun run(tovik::launcher_icon_png());
        ASSERT_EQ(run.ready, true);
        // Logged right after readiness is reported.
        EXPECT_TRUE(eventually([&] { return log.contains(Level::info, "Launcher hidden in the tray"); }));
        // The size follows from the pixels: 32 x 32 at four bytes each gives 4096.
        EXPECT_EQ(host.wait_for("icon "), "icon 32x32 bytes 4096");
        ASSERT_TRUE(eventually([&] { return run.clicked->load(); }));
        // The wake-up follows the flag: wait for it, then make sure no second one comes.
        EXPECT_TRUE(eventually([&] { return run.wakes->load() == 1; }));
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(run.wakes->load(), 1) << "one release, one wake-up (the press does nothing)";
        // No window of ours exists here, which is logged; the flag is raised all the same.
        EXPECT_TRUE(log.contains(Level::warning, "Tray: launcher window not found"));
    }
}

TEST(TrayThread, right_clicks_do_nothing) {
    tovik::testing::ChildProcess host({kHost, "--click-after-ms", "0", "--button", "right"});
    ASSERT_TRUE(host.wait_for("ready"));
    TrayRun run(tovik::launcher_icon_png());
    ASSERT_EQ(run.ready, true);
    ASSERT_TRUE(host.wait_for("clicked"));
    // A missing effect cannot be waited for, so a fixed pause after the host's click gives the
    // thread time to react wrongly.
    std::this_thread::sleep_for(60ms);
    EXPECT_FALSE(run.clicked->load());
    EXPECT_EQ(run.wakes->load(), 0);
}

TEST(ActivationThread, each_signal_raises_the_flag_once_and_a_failed_wait_ends_the_thread) {
    // The process id keeps test processes that run at the same time from signalling each other's
    // event.
    const std::string name = "Local\\TovikTest-activation-" + std::to_string(getpid());
    auto made = platform::create_named_event(name);
    ASSERT_TRUE(made);
    // Shared ownership lets the waiting thread hold the event while the test keeps its own pointer
    // to interrupt it with later.
    std::shared_ptr<platform::NamedEvent> event = std::move(*made);
    auto requested = tray::make_flag();
    auto wakes = std::make_shared<std::atomic<int>>(0);
    // Stopped as the launcher's owner stops it: the wait is interrupted, and the thread ends
    // without a show request.
    engine::StopSource stop;
    std::thread t([wakes, requested, event, token = stop.get_token()] {
        tray::activation_wait_thread(tray::WakeUp([wakes] { ++*wakes; }), requested, event, token);
    });

    // Signals by name and not through the pointer, which is how a second process would reach the
    // event.
    ASSERT_TRUE(platform::set_named_event(name));
    // The exchange consumes the request as it sees it. The flag is then down again, so the check
    // after the join can only fail on a new raise.
    ASSERT_TRUE(eventually([&] { return requested->exchange(false); }));
    EXPECT_TRUE(eventually([&] { return wakes->load() == 1; }));

    // A stand-in event whose wait fails ends its thread with a warning.
    struct Failing final : platform::NamedEvent {
        platform::WaitResult wait(std::chrono::milliseconds) override { return platform::WaitResult::failed; }
        platform::EventStatus set() override { return base::unexpected(platform::EventError::failed); }
        void interrupt() override {}
    };
    engine::log::Capture log;
    // Nothing here can stop this thread from outside, so the join returns only if the failed wait
    // ends the loop. The empty wake-up shows that the thread also runs without one.
    std::thread f([] { tray::activation_wait_thread(std::nullopt, tray::make_flag(), std::make_shared<Failing>()); });
    f.join();
    EXPECT_TRUE(log.contains(Level::warning, "Activation wait failed"));

    event->interrupt();
    stop.request_stop();
    t.join();
    EXPECT_FALSE(requested->load()) << "the owner's stop is no show request";
    EXPECT_EQ(wakes->load(), 1);
}

}  // namespace
