// Runs inside its own private session bus (ctest starts it under dbus-run-session).
#include "platform/process_info.hpp"
#include "platform/tray_icon.hpp"
#include "tests/support/child_process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using platform::TrayButton;
using platform::TrayButtonState;
using platform::TrayEvent;
using platform::TrayEventKind;

// The helper that plays the tray host is taken from the build folder, which is set when the tests
// are compiled.
const std::string kHost = std::string(TOVIK_BINARY_DIR) + "/tray-host";

// Four bytes a pixel make 32 * 32 * 4 = 4096 bytes, the number the host reports later.
platform::TrayIconImage icon_32() {
    std::vector<std::uint8_t> px(32 * 32 * 4, 0x80);
    return platform::make_tray_icon_image(std::move(px), 32, 32).value();
}

// The event queue is shared by the whole process, so events left over from an earlier test have to
// be thrown away before new ones are counted.
void drain() {
    while (platform::try_next_tray_event()) {}
}

// Returns once at least `n` events are in or the time is up. The result can be shorter after a
// timeout, or longer because the inner loop empties the queue, so callers check the size.
std::vector<TrayEvent> pump_until(platform::TrayIcon& icon, std::size_t n, std::chrono::milliseconds limit = 5s) {
    std::vector<TrayEvent> events;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (events.size() < n && std::chrono::steady_clock::now() < deadline) {
        // Requests from the host are answered in here; without pumping it could not read the icon.
        icon.pump();
        while (auto e = platform::try_next_tray_event()) events.push_back(*e);
        std::this_thread::sleep_for(5ms);
    }
    return events;
}

TEST(TrayIcon, image_must_match_its_pixels) {
    EXPECT_FALSE(platform::make_tray_icon_image(std::vector<std::uint8_t>(10), 32, 32).has_value());
    // No pixels for a size of 0 by 0 would add up, but an empty image is refused all the same.
    EXPECT_FALSE(platform::make_tray_icon_image({}, 0, 0).has_value());
}

TEST(TrayIcon, without_a_host_the_icon_cannot_be_made) {
    ASSERT_TRUE(platform::get_env("DBUS_SESSION_BUS_ADDRESS")) << "run under dbus-run-session";
    auto made = platform::create_tray_icon(icon_32(), "Tovik Launcher", {200ms});
    ASSERT_FALSE(made.has_value());
    EXPECT_FALSE(made.error().empty());
}

TEST(TrayIcon, a_host_that_never_answers_gives_up_after_the_wait) {
    // The host stays for 5 s, far beyond the wait of 300 ms, so the failure comes from its silence
    // and not from its exit.
    tovik::testing::ChildProcess host({kHost, "--silent", "--exit-after-ms", "5000"});
    ASSERT_TRUE(host.wait_for("ready"));
    const auto start = std::chrono::steady_clock::now();
    auto made = platform::create_tray_icon(icon_32(), "Tovik Launcher", {300ms});
    EXPECT_FALSE(made.has_value());
    // The limit leaves room for a slow machine and is still below the 5 s after which the host
    // leaves.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST(TrayIcon, the_host_sees_the_icon_and_its_click_arrives_as_a_left_press_and_release) {
    drain();
    tovik::testing::ChildProcess host({kHost, "--click-after-ms", "50"});
    // The host has to be on the bus first, since an icon cannot be made without one.
    ASSERT_TRUE(host.wait_for("ready"));
    auto made = platform::create_tray_icon(icon_32(), "Tovik Launcher");
    ASSERT_TRUE(made.has_value()) << made.error();
    auto& icon = **made;

    // Just the fixed start of the name is matched; the rest varies.
    ASSERT_TRUE(host.wait_for("registered org.kde.StatusNotifierItem-"));
    // The host reads the icon (answered by our pumping), then clicks.
    auto events = pump_until(icon, 2);
    EXPECT_EQ(host.wait_for("icon "), "icon 32x32 bytes 4096");
    // One click arrives as two events, and the order of press and release is part of the
    // comparison.
    const std::vector<TrayEvent> expected{{TrayEventKind::click, TrayButton::left, TrayButtonState::down},
                                          {TrayEventKind::click, TrayButton::left, TrayButtonState::up}};
    EXPECT_EQ(events, expected);
}

TEST(TrayIcon, right_and_middle_clicks_keep_their_button) {
    for (const char* button : {"right", "middle"}) {
        // Emptied in each round, so that the events of the right button are not counted for the
        // middle one.
        drain();
        tovik::testing::ChildProcess host({kHost, "--click-after-ms", "0", "--button", button});
        ASSERT_TRUE(host.wait_for("ready"));
        auto made = platform::create_tray_icon(icon_32(), "Tovik Launcher");
        ASSERT_TRUE(made.has_value());
        auto& icon = **made;
        auto events = pump_until(icon, 2);
        // A fatal check, because the next line indexes the second event.
        ASSERT_EQ(events.size(), 2u) << button;
        EXPECT_EQ(events[1].button, std::string(button) == "right" ? TrayButton::right : TrayButton::middle);
    }
}

}  // namespace
