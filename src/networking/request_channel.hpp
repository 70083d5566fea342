#pragma once
// The request channel: unbounded, many senders, one receiver that waits inside the connection
// task's runtime. A send never blocks; it wakes the waiting task by posting to its runtime.
#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "networking/records.hpp"

namespace tovik::networking {

namespace detail {
struct RequestQueue {
    std::mutex mutex;
    std::deque<NetworkRequest> queue;
    std::size_t senders = 1;
    bool receiver_alive = true;
    std::function<void()> wake;  // set while a receiver runs on a runtime; called under the lock
};
}  // namespace detail

class RequestSender {
public:
    explicit RequestSender(std::shared_ptr<detail::RequestQueue> q) : q_(std::move(q)) {}
    RequestSender(const RequestSender& o);
    RequestSender(RequestSender&& o) noexcept = default;
    RequestSender& operator=(RequestSender o) noexcept {
        std::swap(q_, o.q_);
        return *this;
    }
    ~RequestSender();
    // False when the connection task has ended; the request is then dropped.
    bool send(NetworkRequest request) const;
    // Stops waking the receiver's runtime; called before that runtime is destroyed.
    void detach_wake() const;

private:
    std::shared_ptr<detail::RequestQueue> q_;
};

class RequestReceiver {
public:
    explicit RequestReceiver(std::shared_ptr<detail::RequestQueue> q) : q_(std::move(q)) {}
    RequestReceiver(RequestReceiver&&) noexcept = default;
    RequestReceiver(const RequestReceiver&) = delete;
    ~RequestReceiver();

    struct Next {
        std::optional<NetworkRequest> request;  // none: the channel closed, or the deadline passed
        bool deadline_reached = false;
    };
    // The next request; with a deadline, gives up when it passes.
    asio::awaitable<Next> next(std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

private:
    std::shared_ptr<detail::RequestQueue> q_;
    std::shared_ptr<asio::steady_timer> timer_;
};

std::pair<RequestSender, RequestReceiver> request_channel();

}  // namespace tovik::networking
