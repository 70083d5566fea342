#pragma once
// Undo history of a text box: earlier values with their caret, a quickly typed run of characters
// merged into one step. Snapshots hold earlier passwords too, so they live in wiping buffers.
#include <cstddef>
#include <deque>

#include "base/secret.hpp"
#include "ui/components.hpp"

namespace tovik::ui {

struct HistoryTimings {
    double typing_run_gap_seconds = 1.0;  // characters closer than this form one undo step
    std::size_t max_snapshots = 100;
};

struct InputSnapshot {
    base::SecretString text;
    std::size_t cursor = 0;
};

struct InputHistory {
    std::deque<InputSnapshot> snapshots;  // oldest first
    base::SecretString last_value;
    std::size_t last_cursor = 0;
    double last_change_time = 0.0;
    bool last_was_insert = false;
};

InputHistory make_input_history(const TextInput& input);

// Records a change of the box seen at real-clock time `now` (seconds since start).
void track_change(InputHistory& history, const TextInput& input, double now, const HistoryTimings& timings = {});

// Restores the newest snapshot; returns false when there is none.
bool undo(InputHistory& history, TextInput& input);

}  // namespace tovik::ui
