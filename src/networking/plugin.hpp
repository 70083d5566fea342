#pragma once
// The networking plug-in: the NetworkClient resource, the AuthNetworkResponse event and the
// system that turns answers into events before the update systems run.
#include "engine/app/app.hpp"
#include "engine/app/thread_posts.hpp"
#include "networking/client.hpp"
#include "networking/records.hpp"

namespace tovik::networking {

class NetworkingPlugin final : public engine::Plugin {
public:
    void build(engine::App& app) override;
};

// Moves every answer the connection task has produced so far into events, in order; never waits.
// Each answer is a channel send, which wakes it; between answers it sleeps.
void dispatch_network_responses(engine::ThreadPosts, engine::Res<NetworkClient> client,
                                engine::EventWriter<AuthNetworkResponse> events);

}  // namespace tovik::networking
