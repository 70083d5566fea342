#pragma once
// nginx in the foreground on a free loopback port, serving a folder over HTTPS with a throw-away
// authority, as the legal-text service does: a document is looked up as <path>.<lang>, and an
// unknown one answers 404 with the folder's missing.json.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.hpp"

namespace tovik::testing {

inline std::uint16_t free_port() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

inline bool port_open(std::uint16_t port) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

class HttpsServer {
public:
    // `extra_config`: further nginx directives for the server block, for answers a plain folder
    // cannot give (redirects, slow bodies).
    explicit HttpsServer(const std::string& extra_config = {}) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tovik-https-XXXXXX").string();
        dir_ = ::mkdtemp(tmpl.data());
        root_ = dir_ / "root";
        std::filesystem::create_directories(root_ / "v1/legal/ulmora");
        const std::string tools = TOVIK_SOURCE_DIR "/tools/https-fixture/";
        port_ = free_port();
        EXPECT_EQ(std::system((tools + "make-test-ca.sh " + dir_.string()).c_str()), 0);
        std::string extra;
        if (!extra_config.empty()) {
            extra = (dir_ / "extra.conf").string();
            std::ofstream(extra) << extra_config;
        }
        EXPECT_EQ(std::system((tools + "nginx-conf.sh " + dir_.string() + " " + std::to_string(port_) + " " +
                               root_.string() + " " + extra + " > " + (dir_ / "nginx.conf").string())
                                  .c_str()),
                  0);
        put("missing.json", R"({"version": 9, "title": "Fallback", "sections": [{"heading": "h", "paragraphs": []}]})");
        process_.emplace(std::vector<std::string>{TOVIK_NGINX, "-p", dir_.string(), "-e", (dir_ / "error.log").string(),
                                                  "-c", (dir_ / "nginx.conf").string()});
        for (int i = 0; i < 200 && !port_open(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ~HttpsServer() {
        process_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    void put(const std::string& path, const std::string& body) { std::ofstream(root_ / path) << body; }
    void legal(const std::string& name, const std::string& lang, const std::string& body) {
        put("v1/legal/ulmora/" + name + "." + lang, body);
    }
    std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
    std::string ca() const { return (dir_ / "ca.pem").string(); }
    // The requests nginx logged. It logs a request after answering it, so the last line may come
    // a moment after the client has its answer: wait (a bounded time) for `at_least` lines.
    std::vector<std::string> requests(std::size_t at_least = 0) const {
        std::vector<std::string> out;
        for (int i = 0; i < 250; ++i) {
            out.clear();
            std::ifstream in(dir_ / "access.log");
            for (std::string l; std::getline(in, l);) out.push_back(l);
            if (out.size() >= at_least) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return out;
    }

private:
    std::filesystem::path dir_, root_;
    std::uint16_t port_ = 0;
    std::optional<ChildProcess> process_;
};

}  // namespace tovik::testing
