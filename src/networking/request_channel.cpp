#include "networking/request_channel.hpp"

#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace tovik::networking {

asio::awaitable<RequestReceiver::Next> RequestReceiver::next(
    std::optional<std::chrono::steady_clock::time_point> deadline) {
    if (!timer_) {
        timer_ = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor);
        // The wake runs on the sender's thread; it only posts a cancel of the wait to this runtime.
        receiver_.wake_with([timer = timer_, executor = timer_->get_executor()] {
            asio::post(executor, [timer] { timer->cancel(); });
        });
    }
    for (;;) {
        auto received = receiver_.try_recv();
        if (received.has_value()) co_return Next{std::move(received.value()), false};
        if (received.is_closed()) co_return Next{};
        if (deadline && std::chrono::steady_clock::now() >= *deadline) co_return Next{std::nullopt, true};
        timer_->expires_at(deadline ? *deadline : std::chrono::steady_clock::time_point::max());
        asio::error_code ec;
        co_await timer_->async_wait(asio::redirect_error(asio::use_awaitable, ec));
        // A cancel is a wake: look at the queue again; the deadline is checked on the way round.
    }
}

std::pair<RequestSender, RequestReceiver> request_channel() {
    auto [sender, receiver] = engine::channel<NetworkRequest>();
    return {std::move(sender), RequestReceiver(std::move(receiver))};
}

}  // namespace tovik::networking
