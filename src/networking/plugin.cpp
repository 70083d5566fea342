#include "networking/plugin.hpp"

namespace tovik::networking {

void NetworkingPlugin::build(engine::App& app) {
    // An existing client (a test's, with its own limits) is kept, and with it its one runtime.
    if (!app.world().has_resource<NetworkClient>()) app.insert_resource(NetworkClient{});
    app.add_event<AuthNetworkResponse>();
    app.add_systems(engine::PreUpdate, engine::system(dispatch_network_responses).when_inputs_change());
}

void dispatch_network_responses(engine::ThreadPosts, engine::Res<NetworkClient> client,
                                engine::EventWriter<AuthNetworkResponse> events) {
    // Each receive takes the channel's lock for itself alone, never across the sending of an event.
    for (;;) {
        auto r = client->responses.try_recv();
        if (!r.has_value()) return;
        events.send(std::move(r.value()));
    }
}

}  // namespace tovik::networking
