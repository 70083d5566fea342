/*
 * Checks countdown formatting and stepping, and the choice of pointer icon, by calling plain
 * functions on values without an app. The timer carries its state from one step to the next, while
 * the icon choices depend only on the targets passed in.
 */
#include <gtest/gtest.h>

#include "ui/widgets/countdown.hpp"
#include "ui/widgets/cursor.hpp"

namespace tovik::ui {
namespace {

using engine::SystemCursor;

TEST(Countdown, remaining_seconds_are_rounded_up_into_minutes_and_seconds) {
    struct Case {
        float remaining;
        const char* text;
    };
    // Fractions round up, so 59.2 becomes 60 and shows 01:00. Negative time shows as zero, and
    // minutes may exceed two digits. The last case is capped at 4294967295 seconds, the largest
    // 32-bit unsigned value: 71582788 * 60 + 15.
    const Case cases[] = {{300.0f, "05:00"},   {299.0f, "04:59"}, {59.2f, "01:00"}, {0.4f, "00:01"},
                          {6000.0f, "100:00"}, {0.0f, "00:00"},   {-3.0f, "00:00"}, {1e12f, "71582788:15"}};
    for (const Case& c : cases) EXPECT_EQ(format_countdown(c.remaining), c.text) << c.remaining;
}

TEST(Countdown, counts_to_zero_then_stops_writing) {
    CountdownTimer t{300.0f};
    // 299.5 left rounds up to 300, hence still 05:00; the next step leaves 298.9, which rounds up
    // to 299.
    EXPECT_EQ(step_countdown(t, 0.5f), "05:00");
    EXPECT_EQ(step_countdown(t, 0.6f), "04:59");
    EXPECT_EQ(step_countdown(t, 1000.0f), "00:00");
    EXPECT_EQ(t.remaining, 0.0f);
    EXPECT_EQ(step_countdown(t, 1.0f), std::nullopt);
    t.remaining = 10.0f;  // a new code restarts it
    EXPECT_EQ(step_countdown(t, 1.0f), "00:09");
    t.stopped = true;
    EXPECT_EQ(step_countdown(t, 1.0f), std::nullopt);
    EXPECT_EQ(t.remaining, 9.0f);
}

TEST(PointerIcon, choice_by_what_is_under_the_pointer) {
    struct Case {
        const char* name;
        PointerTargets t;
        std::optional<SystemCursor> input_system, button_system;
    };
    // In each row at most one of the two functions answers, so they never compete for the icon. A
    // button wins over a text box, and with any window count but one both stay silent.
    const Case cases[] = {
        {"text_input_only", {true, false, false, false, 1}, SystemCursor::Text, std::nullopt},
        {"button", {false, true, false, false, 1}, std::nullopt, SystemCursor::Pointer},
        {"input_and_button", {true, true, false, false, 1}, std::nullopt, SystemCursor::Pointer},
        {"empty_space", {false, false, false, false, 1}, std::nullopt, SystemCursor::Default},
        {"thumb", {false, false, true, false, 1}, std::nullopt, SystemCursor::Pointer},
        {"dragging_off_the_thumb", {false, false, false, true, 1}, std::nullopt, SystemCursor::Pointer},
        {"two_windows", {true, true, false, false, 2}, std::nullopt, std::nullopt},
        {"no_window", {true, false, false, false, 0}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(input_cursor_choice(c.t), c.input_system) << c.name;
        EXPECT_EQ(button_cursor_choice(c.t), c.button_system) << c.name;
    }
}

}  // namespace
}  // namespace tovik::ui
