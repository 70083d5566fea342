#pragma once
// The resource through which the launcher talks to the login server: the request channel into the
// connection task, the answers coming back, the retry flag, and the runtime the task runs on.
#include <atomic>
#include <memory>

#include "engine/app/channel.hpp"
#include "networking/connection.hpp"
#include "networking/records.hpp"
#include "networking/request_channel.hpp"

namespace tovik::networking {

// An asynchronous runtime with exactly one worker thread, with I/O and timers.
class Runtime;

class NetworkClient {
public:
    // Starts the runtime and the connection task with the compiled pin and the standard limits.
    NetworkClient();
    explicit NetworkClient(ConnectionSettings settings);
    NetworkClient(NetworkClient&&) noexcept;
    NetworkClient& operator=(NetworkClient&&) noexcept;
    ~NetworkClient();

    RequestSender requests;
    // Its channel's state is reference-counted and locked, so systems reading the resource may
    // receive through it.
    engine::Receiver<AuthNetworkResponse> responses;
    std::shared_ptr<std::atomic<bool>> retrying;
    std::unique_ptr<Runtime> runtime;
};

}  // namespace tovik::networking
