#include "platform/detail/system_message_box.hpp"
#include "platform/fake/recording_message_boxes.hpp"
#include "platform/message_box.hpp"
#include "platform/process_info.hpp"
#include "tests/support/env_guard.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace mb = platform::mb;

TEST(MessageBox, kinds_have_their_icon_an_ok_button_and_are_system_modal) {
    // The three values share 0x1000, the system modal bit, and a zero last digit, the single OK
    // button; the digit between them picks the icon.
    EXPECT_EQ(platform::message_box_style(platform::MessageBoxKind::Information), 0x1040u);
    EXPECT_EQ(platform::message_box_style(platform::MessageBoxKind::Warning), 0x1030u);
    EXPECT_EQ(platform::message_box_style(platform::MessageBoxKind::Error), 0x1010u);
}

TEST(MessageBox, synchronous_box_is_topmost_and_foreground_and_returns_the_answer) {
    platform::fake::RecordingMessageBoxes boxes;
    // Answers are handed out in the order they were queued, one for each box.
    boxes.answer(mb::id_no);
    boxes.answer(mb::id_yes);
    EXPECT_EQ(platform::show_message_box("Uninstall", "Remove?", 0x134), mb::id_no);
    EXPECT_EQ(platform::show_message_box("Uninstall", "Remove?", 0x134), mb::id_yes);
    auto shown = boxes.shown();
    ASSERT_EQ(shown.size(), 2u);
    // The caller's style is kept and two bits are added to it: 0x134 becomes 0x50134.
    EXPECT_EQ(shown[0].style, 0x134u | 0x50000u);
    EXPECT_EQ(shown[0].title, "Uninstall");
}

TEST(MessageBox, a_box_without_any_dialog_backend_returns_none_and_says_why) {
    tovik::testing::EnvGuard env;
    env.set("DISPLAY", ":31999");  // no such X server
    env.set("WAYLAND_DISPLAY", nullptr);
    env.set("SDL_VIDEODRIVER", "x11");
    EXPECT_EQ(platform::show_message_box("Uninstall", "Remove?", 0x134), mb::id_none);
    EXPECT_FALSE(platform::last_message_box_error().empty());

    // Installed after the failing call, so that call went to the real dialog code.
    platform::fake::RecordingMessageBoxes boxes;
    boxes.answer(mb::id_yes);
    EXPECT_EQ(platform::show_message_box("Uninstall", "Remove?", 0x134), mb::id_yes);
    EXPECT_TRUE(platform::last_message_box_error().empty()) << "a shown box leaves no reason behind";
}

// A dialog that draws each line as it is gets lines that fit: broken at spaces, characters counted
// (not bytes), a word longer than a line cut, the text's own line breaks kept.
TEST(MessageBox, long_lines_are_broken_at_spaces_for_a_dialog_that_does_not_wrap) {
    struct Case {
        const char* text;
        std::size_t width;
        const char* lines;
    };
    // At width 12, "the folder" takes 10 and " will" would make 15, so the line ends there. "côté
    // déjà" is 9 characters but 13 bytes, so it fits in 10 only when characters are counted.
    const Case cases[] = {
        {"short enough", 20, "short enough"},
        {"the folder will be deleted now", 12, "the folder\nwill be\ndeleted now"},
        {"exactly ten", 11, "exactly ten"},
        {"café à côté déjà", 10, "café à\ncôté déjà"},
        {"a /very/long/path/name b", 8, "a\n/very/lo\nng/path/\nname b"},
        {"first line\n\nthird line is long", 10, "first line\n\nthird line\nis long"},
        {"", 10, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::detail::break_long_lines(c.text, c.width), c.lines) << c.text;
}

TEST(MessageBox, a_nul_character_cuts_the_text_there) {
    platform::fake::RecordingMessageBoxes boxes;
    // The explicit lengths carry the NUL into the string; a plain literal would already end there.
    platform::show_message_box(std::string("Ti\0tle", 6), std::string("ab\0cd", 5), mb::ok);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].title, "Ti");
    EXPECT_EQ(boxes.shown()[0].text, "ab");
}

TEST(MessageBox, asynchronous_boxes_return_at_once_and_stay_open_together) {
    std::atomic<int> open{0};
    std::atomic<int> most_open{0};
    std::atomic<bool> release{false};
    auto previous = platform::set_message_box_presenter([&](const std::string&, const std::string&, std::uint32_t) {
        int now = ++open;
        int seen = most_open.load();
        // Keeps the maximum: a failed exchange reloads seen, and a thread whose count is no longer
        // larger gives up.
        while (now > seen && !most_open.compare_exchange_weak(seen, now)) {}
        while (!release) std::this_thread::sleep_for(1ms);
        --open;
        return mb::id_ok;
    });
    platform::show_message_box_async("A", "first", platform::MessageBoxKind::Information);
    platform::show_message_box_async("B", "second", platform::MessageBoxKind::Error);
    // Both calls have returned while neither box is closed.
    for (int i = 0; i < 500 && most_open < 2; ++i) std::this_thread::sleep_for(2ms);
    // A check that lets the test go on, because both presenters still wait for release.
    EXPECT_EQ(most_open.load(), 2);
    release = true;
    // The presenters use this function's locals by reference, so they are waited for, up to about
    // a second.
    for (int i = 0; i < 500 && open > 0; ++i) std::this_thread::sleep_for(2ms);
    EXPECT_EQ(open.load(), 0);
    platform::set_message_box_presenter(std::move(previous));
}

TEST(MessageBox, a_box_that_cannot_be_shown_answers_zero) {
    // With a display the box would open and wait for someone to answer it.
    if (platform::get_env("DISPLAY")) GTEST_SKIP() << "a display is available here";
    EXPECT_EQ(platform::show_message_box("t", "no display to show this on", mb::yes_no), mb::id_none);
}

}  // namespace
