#pragma once
// A time limit over a stretch of asynchronous work: the work is cancelled from the outside, since
// a TLS or socket operation has no limit of its own.
#include <asio/any_io_executor.hpp>
#include <asio/steady_timer.hpp>

#include <functional>
#include <memory>

#include "networking/timings.hpp"

namespace tovik::networking {

// Runs on_fire when the limit passes before the watchdog is destroyed.
class Watchdog {
public:
    Watchdog(const asio::any_io_executor& executor, Duration limit, std::function<void()> on_fire);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    bool fired() const { return state_->fired; }

private:
    // Shared with the timer's handler, which may run after the watchdog is gone.
    struct State {
        bool active = true;
        bool fired = false;
        std::function<void()> on_fire;
    };
    std::shared_ptr<State> state_;
    asio::steady_timer timer_;
};

}  // namespace tovik::networking
