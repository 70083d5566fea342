#pragma once
// ThreadPosts: what other threads hand to the frame, for a system registered with
// when_inputs_change() that polls them (a channel's receiver, a flag a thread raises). Such a poll
// has no change tick, so without this the system would have to run every frame to find nothing.
//
// One count for the whole process goes up after every channel send, oneshot reply or closing, every
// wake-up of the frame loop, and every note_thread_post() (for a thread that publishes some other
// way: after the value is in place, never before). A system taking ThreadPosts is woken in the first
// frame after any of them, and then polls what it polls; it cannot tell whose post it was, so a
// post anywhere wakes every such system once. Between posts they all sleep.
#include <cstdint>

#include "engine/app/post_count.hpp"
#include "engine/app/system.hpp"

namespace engine {

class ThreadPosts {
public:
    explicit ThreadPosts(std::uint64_t seen) : seen_(seen) {}
    // The count as this run began: every post counted in it can be seen by this run's polls.
    std::uint64_t seen() const { return seen_; }

private:
    std::uint64_t seen_;
};

template <>
struct SystemParam<ThreadPosts> {
    struct State {
        std::uint64_t seen = 0;
    };
    static constexpr bool deferred = false;
    static State init(World&) { return {}; }
    static bool available(State&, World&, ParamContext&) { return true; }
    // Taken before the body polls, so a post that its polls miss is one counted after this: the next
    // frame wakes it again.
    static ThreadPosts fetch(State& s, World&, RunTicks) {
        s.seen = thread_posts_so_far();
        return ThreadPosts(s.seen);
    }
    static void apply(State&, World&) {}
    static bool watch(State& s, World&, Watches& out) {
        out.push_back(Watch{nullptr, &s.seen, Watch::Kind::ThreadPosts});
        return true;
    }
};

}  // namespace engine
