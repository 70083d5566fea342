#pragma once
// Change detection by ticks. Every system run takes the world's current tick as its "this run" and
// later keeps it as its "last run"; a value counts as changed for a system when it was written at a
// tick after that system's last run. Ticks are 64-bit so they never wrap.
#include <cstdint>
#include <utility>
#include <vector>

namespace engine {

using Tick = std::uint64_t;

struct ComponentTicks {
    Tick added = 0;
    Tick changed = 0;
};

// The ticks a system run compares against.
struct RunTicks {
    Tick last_run = 0;
    Tick this_run = 0;
};

// One thing a system run depends on, for skipping runs that would see nothing new: it counts as
// changed when *value is greater than *than, or than the system's last run when `than` is null.
// The kind says what moves `value`, which is how a frame in which none of those moved skips the
// system without reading its watches:
// - Tick: a change tick, compared with the last run; moves with the world's newest write.
// - Events: an event buffer's count of events sent, compared with the reader's cursor; moves with
//   the world's count of events sent.
// - Clock: the frame clock's elapsed nanoseconds, compared with the moment the system asked for.
// - ThreadPosts: the process's count of posts by other threads, which the schedule reads itself
//   (`value` is unused), compared with what the system's last run had seen.
struct Watch {
    enum class Kind : std::uint8_t { Tick, Events, Clock, ThreadPosts };
    const std::uint64_t* value = nullptr;
    const std::uint64_t* than = nullptr;
    Kind kind = Kind::Tick;
};
using Watches = std::vector<Watch>;

// Mutable access to a component or resource. Any mutable dereference marks the value changed, even
// when nothing is actually written: write through set_if_neq when only real changes should count.
template <class T>
class Mut {
public:
    // `latest_change` is the storage's newest change; `world_latest`, when given, the world's.
    Mut(T* value, ComponentTicks* ticks, Tick* latest_change, RunTicks run, Tick* world_latest = nullptr)
        : value_(value), ticks_(ticks), latest_change_(latest_change), world_latest_(world_latest), run_(run) {}

    T& operator*() {
        mark_changed();
        return *value_;
    }
    T* operator->() {
        mark_changed();
        return value_;
    }
    // Reads without marking.
    const T& get() const { return *value_; }
    // Writes without marking: for bookkeeping that no reader watches (a timer's progress between
    // the moments that matter), which would otherwise look like a change every frame.
    T& bypass_change_detection() { return *value_; }

    // Writes and marks only when the new value differs; true when it did.
    template <class U>
    bool set_if_neq(U&& value) {
        if (*value_ == value) return false;
        *value_ = std::forward<U>(value);
        mark_changed();
        return true;
    }

    // Changed or added since the system last ran (its own writes in this run included).
    bool is_changed() const { return ticks_->changed > run_.last_run; }
    bool is_added() const { return ticks_->added > run_.last_run; }

    void mark_changed() {
        ticks_->changed = run_.this_run;
        if (*latest_change_ < run_.this_run) *latest_change_ = run_.this_run;
        if (world_latest_ && *world_latest_ < run_.this_run) *world_latest_ = run_.this_run;
    }

private:
    T* value_;
    ComponentTicks* ticks_;
    Tick* latest_change_;
    Tick* world_latest_;
    RunTicks run_;
};

// The set_if_neq helper as a free function, for code that prefers it.
template <class T, class U>
bool set_if_neq(Mut<T>& target, U&& value) {
    return target.set_if_neq(std::forward<U>(value));
}

}  // namespace engine
