/*
 * Arms a timer on construction and shares a small state with its handler, which outlives the
 * watchdog if need be.
 */
#include "networking/watchdog.hpp"

namespace tovik::networking {

Watchdog::Watchdog(const asio::any_io_executor& executor, Duration limit, std::function<void()> on_fire)
    : state_(std::make_shared<State>()), timer_(executor, limit) {
    state_->on_fire = std::move(on_fire);
    timer_.async_wait([state = state_](const asio::error_code& ec) {
        if (ec || !state->active) return;
        state->fired = true;
        state->on_fire();
    });
}

Watchdog::~Watchdog() {
    // Cancelling cannot recall a handler that is already queued; with active cleared, that handler
    // returns without calling on_fire.
    state_->active = false;
    state_->on_fire = nullptr;
    timer_.cancel();
}

}  // namespace tovik::networking
