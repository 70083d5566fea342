#pragma once
// A named auto-reset event: one process creates it (not signalled) and waits on it; other processes
// open it by name and set it. Several sets before one wait count as one.
#include <chrono>
#include <memory>
#include <string_view>

namespace platform {

enum class WaitResult { signalled, timed_out, interrupted, failed };

class NamedEvent {
public:
    virtual ~NamedEvent() = default;
    // Waits until the event is set or the time is up (milliseconds::max(): no limit); a set
    // consumes the signal (auto-reset).
    [[nodiscard]] virtual WaitResult wait(std::chrono::milliseconds timeout) = 0;
    // Sets the event: the one waiter of whichever process holds it wakes.
    [[nodiscard]] virtual bool set() = 0;
    // Wakes this object's own waiter without setting the event, which another process may be
    // waiting on too (a launcher starting as this one exits): the wait and every later one return
    // `interrupted` at once.
    virtual void interrupt() = 0;
};

// Creates the event owned by this process; null when it cannot be created.
[[nodiscard]] std::unique_ptr<NamedEvent> create_named_event(std::string_view name);

// Opens an existing event and sets it once; false when no such event exists.
[[nodiscard]] bool set_named_event(std::string_view name);

}  // namespace platform
