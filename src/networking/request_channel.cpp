#include "networking/request_channel.hpp"

#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace tovik::networking {

RequestSender::RequestSender(const RequestSender& o) : q_(o.q_) {
    if (q_) {
        std::lock_guard lock(q_->mutex);
        ++q_->senders;
    }
}

RequestSender::~RequestSender() {
    if (!q_) return;
    std::lock_guard lock(q_->mutex);
    if (--q_->senders == 0 && q_->wake) q_->wake();
}

bool RequestSender::send(NetworkRequest request) const {
    if (!q_) return false;
    std::lock_guard lock(q_->mutex);
    if (!q_->receiver_alive) return false;
    q_->queue.push_back(std::move(request));
    if (q_->wake) q_->wake();
    return true;
}

void RequestSender::detach_wake() const {
    if (!q_) return;
    std::lock_guard lock(q_->mutex);
    q_->wake = nullptr;
}

RequestReceiver::~RequestReceiver() {
    if (!q_) return;
    std::lock_guard lock(q_->mutex);
    q_->receiver_alive = false;
    q_->queue.clear();
    q_->wake = nullptr;
}

asio::awaitable<RequestReceiver::Next> RequestReceiver::next(std::optional<std::chrono::steady_clock::time_point> deadline) {
    if (!timer_) {
        timer_ = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor);
        std::lock_guard lock(q_->mutex);
        // The wake runs on the sender's thread; it only posts a cancel of the wait to this runtime.
        q_->wake = [timer = timer_, executor = timer_->get_executor()] {
            asio::post(executor, [timer] { timer->cancel(); });
        };
    }
    for (;;) {
        {
            std::lock_guard lock(q_->mutex);
            if (!q_->queue.empty()) {
                NetworkRequest r = std::move(q_->queue.front());
                q_->queue.pop_front();
                co_return Next{std::move(r), false};
            }
            if (q_->senders == 0) co_return Next{};
        }
        if (deadline && std::chrono::steady_clock::now() >= *deadline) co_return Next{std::nullopt, true};
        timer_->expires_at(deadline ? *deadline : std::chrono::steady_clock::time_point::max());
        asio::error_code ec;
        co_await timer_->async_wait(asio::redirect_error(asio::use_awaitable, ec));
        // A cancel is a wake: look at the queue again; the deadline is checked on the way round.
    }
}

std::pair<RequestSender, RequestReceiver> request_channel() {
    auto q = std::make_shared<detail::RequestQueue>();
    return {RequestSender(q), RequestReceiver(q)};
}

}  // namespace tovik::networking
