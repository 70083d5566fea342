#pragma once
// The request channel: the framework's unbounded channel, many senders, one receiver that waits
// inside the connection task's runtime. A send never blocks; it wakes the waiting task by posting
// to its runtime.
#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <memory>
#include <optional>

#include "engine/app/channel.hpp"
#include "networking/records.hpp"

namespace tovik::networking {

// Its owner stops its wake-up calls (stop_wake_calls) before it destroys the runtime the task
// waits in.
using RequestSender = engine::Sender<NetworkRequest>;

class RequestReceiver {
public:
    explicit RequestReceiver(engine::Receiver<NetworkRequest> receiver) : receiver_(std::move(receiver)) {}

    struct Next {
        std::optional<NetworkRequest> request;  // none: the channel closed, or the deadline passed
        bool deadline_reached = false;
    };
    // The next request; with a deadline, gives up when it passes.
    asio::awaitable<Next> next(std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

private:
    engine::Receiver<NetworkRequest> receiver_;
    std::shared_ptr<asio::steady_timer> timer_;
};

std::pair<RequestSender, RequestReceiver> request_channel();

}  // namespace tovik::networking
