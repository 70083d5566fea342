#pragma once
// A named auto-reset event: one process creates it (not signalled) and waits on it; other processes
// open it by name and set it. Several sets before one wait count as one.
#include "base/result.hpp"

#include <chrono>
#include <memory>
#include <string_view>

namespace platform {

enum class WaitResult { signalled, timed_out, interrupted, failed };

// Why an event could not be created or set: no process holds an event of that name, or the
// system refused.
enum class EventError { not_found, failed };
using EventStatus = base::Result<void, EventError>;

class NamedEvent {
public:
    virtual ~NamedEvent() = default;
    // Waits until the event is set or the time is up (milliseconds::max(): no limit); a set
    // consumes the signal (auto-reset).
    [[nodiscard]] virtual WaitResult wait(std::chrono::milliseconds timeout) = 0;
    // Sets the event: the one waiter of whichever process holds it wakes.
    [[nodiscard]] virtual EventStatus set() = 0;
    // Wakes this object's own waiter without setting the event, which another process may be
    // waiting on too (a launcher starting as this one exits): the wait and every later one return
    // `interrupted` at once.
    virtual void interrupt() = 0;
};

// The event owned by this process (never null); `failed` when it cannot be created.
using NamedEventResult = base::Result<std::unique_ptr<NamedEvent>, EventError>;
[[nodiscard]] NamedEventResult create_named_event(std::string_view name);

// Opens an existing event and sets it once; `not_found` when no such event exists.
[[nodiscard]] EventStatus set_named_event(std::string_view name);

}  // namespace platform
