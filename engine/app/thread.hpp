#pragma once
// Worker threads with names. Linux keeps at most 15 bytes of a thread name, so a longer name is
// cut (at a character boundary), never refused. A WorkerThread asks its function to stop and joins
// when it is destroyed, unless it was detached.
#include "base/result.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

// The name as the system will hold it.
std::string os_thread_name(std::string_view name);
// The calling thread's name as the system reports it.
std::string current_thread_name();

// What a thread's function asks to learn whether it should stop. A default one is never asked.
class StopToken {
public:
    StopToken() = default;
    bool stop_requested() const noexcept { return state_ && state_->load(std::memory_order_acquire); }

private:
    friend class StopSource;
    explicit StopToken(std::shared_ptr<const std::atomic<bool>> state) : state_(std::move(state)) {}
    std::shared_ptr<const std::atomic<bool>> state_;
};

// The asking side: every token it gave out sees the request. A moved-from source asks nothing.
class StopSource {
public:
    StopSource() : state_(std::make_shared<std::atomic<bool>>(false)) {}
    void request_stop() noexcept {
        if (state_) state_->store(true, std::memory_order_release);
    }
    bool stop_requested() const noexcept { return state_ && state_->load(std::memory_order_acquire); }
    StopToken get_token() const { return StopToken(state_); }

private:
    std::shared_ptr<std::atomic<bool>> state_;
};

class WorkerThread {
public:
    WorkerThread() = default;
    WorkerThread(std::thread thread, StopSource stop, std::shared_ptr<const std::atomic<bool>> finished = nullptr)
        : thread_(std::move(thread)), stop_(std::move(stop)), finished_(std::move(finished)) {}
    WorkerThread(WorkerThread&&) noexcept = default;
    // The thread held before is asked to stop and joined first.
    WorkerThread& operator=(WorkerThread&& other) noexcept {
        if (this != &other) {
            stop_and_join();
            thread_ = std::move(other.thread_);
            stop_ = std::move(other.stop_);
            finished_ = std::move(other.finished_);
        }
        return *this;
    }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    ~WorkerThread() { stop_and_join(); }

    bool joinable() const { return thread_.joinable(); }
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    void detach() {
        if (thread_.joinable()) thread_.detach();
    }
    void request_stop() { stop_.request_stop(); }
    std::thread::id id() const { return thread_.get_id(); }
    // True once its function has returned (a join then no longer waits); false when unknown.
    bool finished() const { return finished_ && finished_->load(); }

private:
    void stop_and_join() {
        if (!thread_.joinable()) return;
        stop_.request_stop();
        thread_.join();
    }

    std::thread thread_;
    StopSource stop_;
    std::shared_ptr<const std::atomic<bool>> finished_;
};

// The owner of threads that are started one after another and end on their own: each is asked to
// stop and joined when the group goes, and one that has finished is joined (and let go) when the
// next is added, so a long run does not pile them up.
class WorkerGroup {
public:
    WorkerGroup() = default;
    WorkerGroup(const WorkerGroup&) = delete;
    WorkerGroup& operator=(const WorkerGroup&) = delete;
    ~WorkerGroup() { stop_and_join(); }

    void add(WorkerThread thread) {
        std::lock_guard lock(mutex_);
        std::erase_if(threads_, [](const WorkerThread& t) { return t.finished(); });
        threads_.push_back(std::move(thread));
    }
    // Asks every thread to stop first, so they wind down together, then waits for each.
    void stop_and_join() {
        std::vector<WorkerThread> threads;
        {
            std::lock_guard lock(mutex_);
            threads.swap(threads_);
        }
        for (auto& t : threads) t.request_stop();
        for (auto& t : threads) t.join();
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return threads_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<WorkerThread> threads_;
};

namespace detail {
void set_current_thread_name(const std::string& os_name);
}  // namespace detail

// A started thread, or the system's reason for refusing one (callers log it in their own words).
using SpawnResult = base::Result<WorkerThread, std::string>;

// Starts fn (taking nothing or a StopToken) on a thread with this name.
template <class F>
[[nodiscard]] SpawnResult spawn_named(std::string_view name, F&& fn) {
    try {
        auto finished = std::make_shared<std::atomic<bool>>(false);
        StopSource stop;
        std::thread t([os_name = os_thread_name(name), f = std::forward<F>(fn), finished,
                       token = stop.get_token()]() mutable {
            detail::set_current_thread_name(os_name);
            if constexpr (std::is_invocable_v<F&, StopToken>) {
                f(std::move(token));
            } else {
                f();
            }
            finished->store(true);
        });
        return WorkerThread(std::move(t), std::move(stop), std::move(finished));
    } catch (const std::system_error& e) {
        return base::unexpected(e.code().message());
    }
}

}  // namespace engine
