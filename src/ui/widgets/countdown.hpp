#pragma once
// Countdown texts: minutes and seconds left, counted down by the frame clock.
#include <optional>
#include <string>

namespace tovik::ui {

struct CountdownTimer {
    float remaining = 0.0f;  // seconds
    bool stopped = false;    // a stopped countdown neither counts nor writes
};
struct CountdownText {};

// Whole seconds rounded up, as "MM:SS" with at least two digits each (6000 s gives "100:00").
std::string format_countdown(float remaining_seconds);

// Advances a running timer by dt; returns the text to show, or nothing when it is stopped or was
// already at 0.
std::optional<std::string> step_countdown(CountdownTimer& timer, float dt_seconds);

}  // namespace tovik::ui
