/*
 * Counts a running timer down, holds it at 0 and formats what is left, so the step that reaches 0
 * still returns "00:00" and later ones return nothing.
 */
#include "ui/widgets/countdown.hpp"

#include <cmath>
#include <cstdint>

#include <fmt/format.h>

namespace tovik::ui {

std::string format_countdown(float remaining_seconds) {
    const double up = std::ceil(static_cast<double>(remaining_seconds));
    std::uint32_t s = 0;
    // Capped before the cast, which is undefined beyond the 32-bit range; NaN fails both tests and
    // leaves 0.
    if (up >= 4294967295.0)
        s = 4294967295u;
    else if (up > 0)
        s = static_cast<std::uint32_t>(up);
    return fmt::format("{:02}:{:02}", s / 60, s % 60);
}

std::optional<std::string> step_countdown(CountdownTimer& timer, float dt_seconds) {
    if (timer.stopped || !(timer.remaining > 0.0f)) return std::nullopt;
    timer.remaining -= dt_seconds;
    if (timer.remaining < 0.0f) timer.remaining = 0.0f;
    return format_countdown(timer.remaining);
}

}  // namespace tovik::ui
