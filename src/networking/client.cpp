#include "networking/client.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <cstdlib>
#include <thread>

#include "engine/log/log.hpp"
#include "networking/ulmora.hpp"

namespace tovik::networking {

class Runtime {
public:
    Runtime() : io_(1), work_(asio::make_work_guard(io_)) {}
    void start() {
        try {
            thread_ = std::thread([this] { io_.run(); });
        } catch (const std::system_error& e) {
            // The launcher cannot talk to its server without it; there is no way to go on.
            engine::log::error("the asynchronous runtime could not be created: {}", e.what());
            std::abort();
        }
    }
    ~Runtime() { stop(); }
    void stop() {
        work_.reset();
        io_.stop();
        if (thread_.joinable()) thread_.join();
    }
    asio::io_context& io() { return io_; }

private:
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    std::thread thread_;
};

NetworkClient::NetworkClient() : NetworkClient(ConnectionSettings{}) {}

NetworkClient::NetworkClient(ConnectionSettings settings)
    : requests(nullptr), responses(nullptr), retrying(nullptr), runtime(nullptr) {
    auto [response_tx, response_rx] = engine::channel<AuthNetworkResponse>();
    runtime = std::make_unique<Runtime>();
    retrying = std::make_shared<std::atomic<bool>>(false);
    auto [request_tx, request_rx] = request_channel();
    requests = std::move(request_tx);
    responses = std::make_shared<LockedResponses>(std::move(response_rx));
    asio::co_spawn(runtime->io(),
                   connection_task(std::move(request_rx), std::move(response_tx), retrying, std::move(settings)),
                   asio::detached);
    runtime->start();
}

NetworkClient::NetworkClient(NetworkClient&&) noexcept = default;
NetworkClient& NetworkClient::operator=(NetworkClient&&) noexcept = default;

NetworkClient::~NetworkClient() {
    if (!runtime) return;
    // The thread stops first, then no sender may post to the runtime any more, then it goes away
    // with the task's frame.
    runtime->stop();
    requests.detach_wake();
    runtime.reset();
}

}  // namespace tovik::networking
