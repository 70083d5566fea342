// Round trips per second against the loopback login server (a new TLS connection each, as every
// request makes), and the throughput of an 8 MiB background download.
#include <benchmark/benchmark.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "networking/background.hpp"
#include "networking/connection_task.hpp"
#include "tests/support/child_process.hpp"

namespace {

using namespace tovik::networking;

// Runs one coroutine to its end on an io_context of its own, so no pending work carries over
// between calls. io.run() returns only when nothing is left to do, and by then the handler has
// filled out, which is why it can capture out by reference.
template <class T>
T run(asio::awaitable<T> work) {
    asio::io_context io;
    std::optional<T> out;
    asio::co_spawn(io, std::move(work), [&](std::exception_ptr, T v) { out.emplace(std::move(v)); });
    io.run();
    return std::move(*out);
}

// The plain login server with one account and an 8 MiB picture; its log is drained on a thread.
class Server {
public:
    Server() {
        image_ = std::filesystem::temp_directory_path() / "tovik-bench-background.img";
        std::vector<char> bytes(BACKGROUND_MAX_IMAGE_BYTES);
        // The fixed seed gives the same picture in every run, which keeps the throughput figures
        // comparable.
        std::mt19937 rng(7);
        for (auto& b : bytes) b = static_cast<char>(rng());
        // The temporary stream closes at the end of this statement, so the file is written out
        // before the server is started with its path.
        std::ofstream(image_, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        process_.emplace(std::vector<std::string>{TOVIK_LOGIN_SERVER, "--account", "bench@example.com:secret-password",
                                                  "--background", image_.string()});
        // The offsets skip the prefixes, 12 characters for "fingerprint " and 10 for "listening ".
        // A line that does not come leaves pin_ empty or port_ at 0.
        if (auto l = process_->wait_for("fingerprint ")) pin_ = l->substr(12);
        if (auto l = process_->wait_for("listening ")) port_ = static_cast<std::uint16_t>(std::stoi(l->substr(10)));
        // Started only after both waits, so that the log has one reader at a time.
        drain_ = std::thread([this] {
            while (!stop_) process_->read_line(std::chrono::milliseconds(100));
        });
    }
    ~Server() {
        // The thread checks stop_ between reads, and has to be joined before process_, which it
        // reads from, is destroyed.
        stop_ = true;
        drain_.join();
        std::filesystem::remove(image_);
    }
    ConnectionSettings settings() const { return ConnectionSettings{pin_, NetworkTimings{}}; }
    std::uint16_t port() const { return port_; }

private:
    std::filesystem::path image_;
    std::optional<tovik::testing::ChildProcess> process_;
    std::string pin_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread drain_;
};

// The library may enter a benchmark function several times while it settles the iteration count;
// the static keeps one server for all of them.
Server& server() {
    static Server s;
    return s;
}

void BM_LoginCodeRoundTrip(benchmark::State& state) {
    auto& s = server();
    for (auto _ : state) {
        auto outcome = run(request_round_trip(
            protocol::client::LoginWithEmail{"bench@example.com", base::SecretString("secret-password")}, "127.0.0.1",
            s.port(), s.settings()));
        const RoundTripReply* reply = outcome ? &*outcome : nullptr;
        if (!reply || !std::holds_alternative<protocol::server::LoginCodeSent>(reply->reply)) {
            // SkipWithError() does not leave a range-for loop by itself, hence the break.
            state.SkipWithError("the server did not send a code");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
// Wall-clock time, because this thread's processor time would leave out the waiting on the server.
BENCHMARK(BM_LoginCodeRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BackgroundDownload8MiB(benchmark::State& state) {
    auto& s = server();
    for (auto _ : state) {
        auto result = run(download_background_image("127.0.0.1", s.port(), std::nullopt, s.settings()));
        const BackgroundOutcome* outcome = result ? &*result : nullptr;
        if (!outcome || !std::holds_alternative<background::Downloaded>(*outcome)) {
            state.SkipWithError("the download failed");
            break;
        }
    }
    // Counts the picture alone, without the TLS and message bytes around it.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(BACKGROUND_MAX_IMAGE_BYTES));
}
BENCHMARK(BM_BackgroundDownload8MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
