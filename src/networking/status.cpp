/*
 * Asks the listed servers one after another whether the game is in maintenance, each over its own
 * TLS connection and event loop, and reports the definite answers. Control passes from the
 * blocking loop into a coroutine that connects, runs the hello and the query under one time limit,
 * then closes the stream whatever came back. Connection and exchange errors become Unknown along
 * the way, so an unreachable server yields no report and the loop moves on.
 */
#include "networking/status.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include "networking/frames.hpp"
#include "networking/watchdog.hpp"

namespace tovik::networking {
namespace {

// The hello can already settle the question: a Maintenance error there is an answer, so the query
// is not sent. A reply of another message type counts as Unknown, like a failed read.
asio::awaitable<StatusProbeResult> status_exchange(ServerStream& stream) {
    auto hello = co_await send_hello(stream);
    if (!hello)
        co_return hello.error().kind == ConnectionError::Kind::Maintenance ? StatusProbeResult::Maintenance
                                                                           : StatusProbeResult::Unknown;
    const protocol::ClientMessage query{protocol::client::ServerStatusQuery{}};
    auto w = co_await write_frame(stream, query);
    if (!w) co_return StatusProbeResult::Unknown;
    auto reply = co_await exchange_frame(stream);
    if (reply) {
        if (auto* status = std::get_if<protocol::server::ServerStatus>(&*reply))
            co_return status->maintenance ? StatusProbeResult::Maintenance : StatusProbeResult::NoMaintenance;
    }
    co_return StatusProbeResult::Unknown;
}

}  // namespace

asio::awaitable<StatusProbeResult> probe_server_status(std::string host, std::uint16_t port,
                                                       const ConnectionSettings& settings) {
    auto connected = co_await connect_tls(std::move(host), port, settings);
    if (!connected) co_return StatusProbeResult::Unknown;
    auto& stream = *connected;
    StatusProbeResult result = StatusProbeResult::Unknown;
    {
        // The block ends the watchdog before close() starts, so this limit cannot abort the
        // closing, which has its own. An answer that arrives although the limit has fired is
        // discarded.
        Watchdog watchdog(stream.executor(), settings.timings.status_exchange, [&] { stream.abort(); });
        result = co_await status_exchange(stream);
        if (watchdog.fired()) result = StatusProbeResult::Unknown;
    }
    co_await stream.close(settings.timings.close);
    co_return result;
}

void server_status_thread(ServerStatusJob job) {
    for (const auto& [host, port] : job.servers) {
        StatusProbeResult result = StatusProbeResult::Unknown;
        {
            asio::io_context io(1);
            asio::co_spawn(io, probe_server_status(host, port, job.settings),
                           [&](std::exception_ptr, StatusProbeResult r) { result = r; });
            // Blocks until the probe has finished, so result is set before it is read below.
            io.run();
        }
        if (result != StatusProbeResult::Unknown && job.report)
            job.report(ServerStatusReport{result == StatusProbeResult::Maintenance});
    }
    // Cleared after the last report, so whoever sees false knows that this job will report nothing
    // more.
    if (job.in_flight) job.in_flight->store(false);
}

}  // namespace tovik::networking
