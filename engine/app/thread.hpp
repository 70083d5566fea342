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
#include <stop_token>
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

class WorkerThread {
public:
    WorkerThread() = default;
    explicit WorkerThread(std::jthread thread, std::shared_ptr<const std::atomic<bool>> finished = nullptr)
        : thread_(std::move(thread)), finished_(std::move(finished)) {}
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
    // True once its function has returned (a join then no longer waits); false when unknown.
    bool finished() const { return finished_ && finished_->load(); }

private:
    std::jthread thread_;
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

// Starts fn (taking nothing or a std::stop_token) on a thread with this name.
template <class F>
[[nodiscard]] SpawnResult spawn_named(std::string_view name, F&& fn) {
    try {
        auto finished = std::make_shared<std::atomic<bool>>(false);
        std::jthread t(
            [os_name = os_thread_name(name), f = std::forward<F>(fn), finished](std::stop_token stop) mutable {
                detail::set_current_thread_name(os_name);
                if constexpr (std::is_invocable_v<F&, std::stop_token>) {
                    f(std::move(stop));
                } else {
                    f();
                }
                finished->store(true);
            });
        return WorkerThread(std::move(t), std::move(finished));
    } catch (const std::system_error& e) {
        return base::unexpected(e.code().message());
    }
}

}  // namespace engine
