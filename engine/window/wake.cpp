#include "engine/window/wake.hpp"

#include <SDL.h>

#include "engine/app/post_count.hpp"

namespace engine {

WakeUp WakeUp::open(std::uint32_t event_type) {
    WakeUp w;
    w.state_ = std::make_shared<State>();
    w.state_->type = event_type;
    w.state_->open = event_type != 0 && event_type != static_cast<std::uint32_t>(-1);
    return w;
}

void WakeUp::close() const {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->open = false;
}

bool WakeUp::wake() const {
    if (!state_) return false;
    // Held while pushing, so SDL cannot be shut down between the check and the push.
    std::lock_guard lock(state_->mutex);
    if (!state_->open) return false;
    // Whatever the thread raised before waking the loop is for a gated poller to find.
    note_thread_post();
    SDL_Event e{};
    e.type = state_->type;
    return SDL_PushEvent(&e) == 1;
}

}  // namespace engine
