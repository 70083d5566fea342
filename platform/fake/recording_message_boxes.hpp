#pragma once
// Records every message box instead of showing it and answers from a script; installed for the
// lifetime of the object.
#include "platform/message_box.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace platform::fake {

struct ShownBox {
    std::string title;
    std::string text;
    std::uint32_t style = 0;
};

class RecordingMessageBoxes {
public:
    RecordingMessageBoxes() {
        previous_ =
            set_message_box_presenter([this](const std::string& title, const std::string& text, std::uint32_t style) {
                std::lock_guard lock(mutex_);
                shown_.push_back({title, text, style});
                changed_.notify_all();
                if (answers_.empty()) return default_answer;
                std::int32_t a = answers_.front();
                answers_.pop_front();
                return a;
            });
    }
    ~RecordingMessageBoxes() { set_message_box_presenter(std::move(previous_)); }
    RecordingMessageBoxes(const RecordingMessageBoxes&) = delete;
    RecordingMessageBoxes& operator=(const RecordingMessageBoxes&) = delete;

    // Answers given in order to the next boxes; after them, default_answer.
    void answer(std::int32_t button) {
        std::lock_guard lock(mutex_);
        answers_.push_back(button);
    }
    std::int32_t default_answer = mb::id_ok;

    std::vector<ShownBox> shown() const {
        std::lock_guard lock(mutex_);
        return shown_;
    }
    // Waits until at least n boxes were shown (asynchronous boxes arrive from their own threads).
    bool wait_for(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return shown_.size() >= n; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ShownBox> shown_;
    std::deque<std::int32_t> answers_;
    MessageBoxPresenter previous_;
};

}  // namespace platform::fake
