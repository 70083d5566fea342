#pragma once
// Brings one of this process's own top-level windows to the front from any thread, on a display
// connection of its own (so it never disturbs the window layer's connection).
#include <string_view>

namespace platform {

enum class ActivateResult { brought_to_front, not_found, no_display };

// Finds the first top-level window of this process whose title is exactly `title`, then shows,
// restores, raises and focuses it.
[[nodiscard]] ActivateResult bring_own_window_to_front(std::string_view title);

}  // namespace platform
