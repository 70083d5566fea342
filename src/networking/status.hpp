#pragma once
// The server-status probe: one short connection asking whether the game is in maintenance.
#include <asio/awaitable.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "networking/connection.hpp"

namespace tovik::networking {

enum class StatusProbeResult : std::uint8_t { NoMaintenance = 0, Maintenance = 1, Unknown = 2 };

// The game library's ServerStatus task message.
struct ServerStatusReport {
    bool maintenance = false;
};

struct ServerStatusJob {
    // The game library's task channel; a failed send is ignored.
    std::function<void(ServerStatusReport)> report;
    std::vector<std::pair<std::string, std::uint16_t>> servers;
    std::shared_ptr<std::atomic<bool>> in_flight;
    ConnectionSettings settings{};
};

// Never fails: every failure is Unknown.
asio::awaitable<StatusProbeResult> probe_server_status(std::string host, std::uint16_t port,
                                                       const ConnectionSettings& settings);

// The worker thread's body: probes each server on a runtime of its own, reports what it learned,
// then clears the in-flight flag.
void server_status_thread(ServerStatusJob job);

}  // namespace tovik::networking
