#pragma once
// Shared pieces of the networking tests: the loopback login server as a child process, scripts
// for its scripted mode, what it recorded, and running one coroutine to its end.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/locale/catalogues.hpp"
#include "core/locale/translate.hpp"
#include "networking/connection.hpp"
#include "protocol/messages.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik::networking::testing {

using namespace std::chrono_literals;

// English texts instead of bare keys, once per process.
inline void install_catalogues() {
    if (!locale::bundles_installed())
        (void)locale::install_bundles(locale::build_bundle_table(locale::compiled_catalogues()));  // none yet: it takes
}

inline std::string hex(std::span<const std::uint8_t> bytes) {
    static constexpr char d[] = "0123456789abcdef";
    std::string s;
    for (auto b : bytes) {
        s.push_back(d[b >> 4]);
        s.push_back(d[b & 15]);
    }
    return s;
}
inline std::vector<std::uint8_t> unhex(const std::string& h) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return out;
}

// Sections of the scripted server, one per accepted connection; the last one repeats.
class Script {
public:
    Script& connection() { return line("connection"); }
    Script& hello() { return line("hello"); }
    Script& expect() { return line("expect"); }
    Script& send(const protocol::ServerMessage& m) {
        auto bytes = protocol::encode_server_message(m);
        return line("frame " + hex(bytes));
    }
    Script& frame(const std::vector<std::uint8_t>& payload) { return line("frame " + hex(payload)); }
    Script& raw(const std::vector<std::uint8_t>& bytes) { return line("raw " + hex(bytes)); }
    Script& delay(int ms) { return line("delay " + std::to_string(ms)); }
    Script& close() { return line("close"); }
    Script& abort() { return line("abort"); }
    Script& hang() { return line("hang"); }
    Script& line(const std::string& l) {
        text_ += l + "\n";
        return *this;
    }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// A folder of its own for one test, removed afterwards.
class TempDir {
public:
    TempDir() { path_ = tovik::testing::make_temp_dir("tovik-net"); }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The login server on a free loopback port, stopped when the object goes away.
class LoginServer {
public:
    explicit LoginServer(std::vector<std::string> args, const std::optional<Script>& script = std::nullopt) {
        record_ = dir_.path() / "record.txt";
        std::vector<std::string> argv{TOVIK_LOGIN_SERVER, "--record", record_.string()};
        if (script) {
            auto file = dir_.path() / "script.txt";
            std::ofstream(file) << script->text();
            argv.push_back("--script");
            argv.push_back(file.string());
        }
        argv.insert(argv.end(), args.begin(), args.end());
        // Under Wine on a loaded machine a starting program now and then loses its output pipe:
        // the server is started again, a few times at most.
        std::string why;
        for (int attempt = 0; attempt < 3 && port_ == 0; ++attempt) {
            process_.reset();
            process_.emplace(argv);
            // Both lines or neither: a port without its fingerprint would fail every handshake.
            const auto printed = process_->wait_for("fingerprint ");
            const auto listening = printed ? process_->wait_for("listening ") : std::nullopt;
            if (printed && listening) {
                fingerprint_ = printed->substr(12);
                port_ = static_cast<std::uint16_t>(std::stoi(listening->substr(10)));
            }
            why = process_->failure();
        }
        if (port_ == 0) ADD_FAILURE() << "the login server did not say its port: " << why;
    }
    explicit LoginServer(const Script& script) : LoginServer({}, script) {}

    std::uint16_t port() const { return port_; }
    const std::string& fingerprint() const { return fingerprint_; }
    tovik::testing::ChildProcess& process() { return *process_; }

    // What the client sent, connection by connection, in order. The server records on its own
    // threads: a message the server never waited for can land after the client is done, so a
    // test that expects `at_least` messages waits a little for them.
    std::vector<std::pair<int, protocol::ClientMessage>> received(std::size_t at_least = 0) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        auto out = read_record();
        while (out.size() < at_least && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            out = read_record();
        }
        return out;
    }
    std::vector<std::string> received_names() const {
        std::vector<std::string> out;
        for (auto& [c, m] : received()) {
            auto printed = protocol::format_client_message(m);
            out.push_back(printed.substr(0, printed.find_first_of(" {(")));
        }
        return out;
    }

private:
    std::vector<std::pair<int, protocol::ClientMessage>> read_record() const {
        std::vector<std::pair<int, protocol::ClientMessage>> out;
        std::ifstream in(record_);
        int conn;
        std::string h;
        while (in >> conn >> h) {
            auto bytes = unhex(h);
            if (auto m = protocol::decode_client_message(bytes)) out.emplace_back(conn, std::move(*m));
        }
        return out;
    }
    TempDir dir_;
    std::filesystem::path record_;
    std::optional<tovik::testing::ChildProcess> process_;
    std::string fingerprint_;
    std::uint16_t port_ = 0;
};

// Limits short enough for tests, long enough for a sanitised build on a busy machine.
inline NetworkTimings fast_timings() {
    NetworkTimings t;
    t.connect = 2s;
    t.tls_handshake = 1s;
    t.round_trip = 1500ms;
    t.logout = 1s;
    t.status_exchange = 1s;
    t.background_exchange = 2s;
    t.close = 200ms;
    t.retry = 150ms;
    t.legal_connect = 2s;
    t.legal_request = 2s;
    return t;
}

inline ConnectionSettings settings_for(const LoginServer& server) {
    return ConnectionSettings{server.fingerprint(), fast_timings()};
}

// Runs one coroutine on a runtime of its own until it ends.
template <class T>
T run(asio::awaitable<T> work) {
    asio::io_context io;
    std::optional<T> out;
    asio::co_spawn(io, std::move(work), [&](std::exception_ptr e, T value) {
        if (e) std::rethrow_exception(e);
        out.emplace(std::move(value));
    });
    io.run();
    return std::move(*out);
}
inline void run(asio::awaitable<void> work) {
    asio::io_context io;
    asio::co_spawn(io, std::move(work), [](std::exception_ptr e) {
        if (e) std::rethrow_exception(e);
    });
    io.run();
}

// A loopback port that was free a moment ago, for a server another program starts on it.
inline std::uint16_t free_port() {
    asio::io_context io;
    asio::ip::tcp::acceptor a(io, {asio::ip::make_address("127.0.0.1"), 0});
    return a.local_endpoint().port();
}

// A loopback port bound here and never listened on: connections to it are refused, and while the
// object lives no other program (a login server of a test running beside this one) can take it.
class ClosedPort {
public:
    ClosedPort() : socket_(io_) {
        socket_.open(asio::ip::tcp::v4());
        socket_.bind({asio::ip::make_address("127.0.0.1"), 0});
    }
    std::uint16_t port() const { return socket_.local_endpoint().port(); }

private:
    asio::io_context io_;
    asio::ip::tcp::socket socket_;
};

inline std::string text(std::string_view key, const locale::FluentArgs& args = {}) {
    return args.empty() ? locale::translate(key) : locale::translate(key, args);
}

}  // namespace tovik::networking::testing
