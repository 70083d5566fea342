#pragma once
// What the submit tests share: the catalogues installed, the requests a submit sent read back
// from its channel, and a game client "running" by holding its machine-wide mutex in this process.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/locale/catalogues.hpp"
#include "core/locale/translate.hpp"
#include "engine/app/channel.hpp"
#include "networking/client.hpp"
#include "networking/records.hpp"
#include "platform/named_mutex.hpp"
#include "ui/login/flow_checks.hpp"

namespace tovik::ui::login::testing {

using networking::NetworkRequest;

inline void install_catalogues() {
    // Only the first table of the process takes; later calls change nothing.
    (void)locale::install_bundles(locale::build_bundle_table(locale::compiled_catalogues()));
}

// The receiving end of a request channel and the requests taken from it so far.
struct SentRequests {
    networking::RequestSender sender{nullptr};
    engine::Receiver<NetworkRequest> receiver{nullptr};

    SentRequests() {
        auto [tx, rx] = engine::channel<NetworkRequest>();
        sender = std::move(tx);
        receiver = std::move(rx);
    }
    std::vector<NetworkRequest> take() {
        std::vector<NetworkRequest> out;
        while (auto r = receiver.try_recv()) out.push_back(std::move(r.value()));
        return out;
    }
};

// A connection resource whose requests go to the test instead of a server: the real client's
// task ends once its channel loses its sender.
inline networking::NetworkClient offline_client(SentRequests& sent) {
    networking::NetworkClient client;
    client.requests = sent.sender;
    return client;
}

// The game client's mutex, held for the life of the object (as a running client holds it).
class GameClientRunning {
public:
    GameClientRunning() {
        auto created = platform::create_named_mutex(kGameClientMutexName);
        EXPECT_TRUE(created.has_value()) << "another process holds the game client's mutex";
        if (created) mutex_ = std::move(created.value());
    }

private:
    std::unique_ptr<platform::NamedMutex> mutex_;
};

}  // namespace tovik::ui::login::testing
