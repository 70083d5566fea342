#pragma once
// Worker threads with names. Linux keeps at most 15 bytes of a thread name, so a longer name is
// cut (at a character boundary), never refused. A WorkerThread asks its function to stop and joins
// when it is destroyed, unless it was detached.
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

namespace engine {

// The name as the system will hold it.
std::string os_thread_name(std::string_view name);
// The calling thread's name as the system reports it.
std::string current_thread_name();

class WorkerThread {
public:
    WorkerThread() = default;
    explicit WorkerThread(std::jthread thread) : thread_(std::move(thread)) {}
    WorkerThread(WorkerThread&&) noexcept = default;
    WorkerThread& operator=(WorkerThread&&) noexcept = default;

    bool joinable() const { return thread_.joinable(); }
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    void detach() {
        if (thread_.joinable()) thread_.detach();
    }
    void request_stop() { thread_.request_stop(); }
    std::thread::id id() const { return thread_.get_id(); }

private:
    std::jthread thread_;
};

namespace detail {
void set_current_thread_name(const std::string& os_name);
}  // namespace detail

// A started thread, or the system's reason for refusing one (callers log it in their own words).
struct SpawnResult {
    std::optional<WorkerThread> thread;
    std::string error;

    explicit operator bool() const { return thread.has_value(); }
    WorkerThread* operator->() { return &*thread; }
};

// Starts fn (taking nothing or a std::stop_token) on a thread with this name.
template <class F>
SpawnResult spawn_named(std::string_view name, F&& fn) {
    try {
        std::jthread t([os_name = os_thread_name(name), f = std::forward<F>(fn)](std::stop_token stop) mutable {
            detail::set_current_thread_name(os_name);
            if constexpr (std::is_invocable_v<F&, std::stop_token>) {
                f(std::move(stop));
            } else {
                f();
            }
        });
        return SpawnResult{WorkerThread(std::move(t)), {}};
    } catch (const std::system_error& e) {
        return SpawnResult{std::nullopt, e.code().message()};
    }
}

}  // namespace engine
