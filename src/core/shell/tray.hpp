#pragma once
// The tray and activation threads and the routine both use to put the launcher window in front.
// The threads talk to the frame loop only through shared flags and a wake-up of the frame loop.
#include "base/result.hpp"
#include "engine/app/channel.hpp"
#include "engine/app/plugin.hpp"
#include "engine/app/thread.hpp"
#include "engine/window/update_mode.hpp"
#include "platform/named_event.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovik::core::tray {

inline constexpr const char* kWindowTitle = "Tovik Launcher";
inline constexpr const char* kShowRequestEvent = "Local\\TovikLauncherShowRequest";

// Makes the frame loop run a frame at once; failures (a loop that is gone) are ignored.
using WakeUp = std::function<void()>;

using Flag = std::shared_ptr<std::atomic<bool>>;
inline Flag make_flag() { return std::make_shared<std::atomic<bool>>(false); }

struct TrayTimings {
    std::chrono::milliseconds pass{50};          // one pass of the tray thread's loop
    std::chrono::milliseconds ready_wait{2000};  // how long a hide waits for the icon
    std::chrono::milliseconds hidden_wait{250};  // the frame loop's wait while hidden
};

// The launcher icon (compiled into the program) at 32 x 32 RGBA; an error text when it can't be
// decoded.
[[nodiscard]] base::Result<std::vector<std::uint8_t>, std::string> tray_icon_pixels(std::span<const unsigned char> png);

// Finds the launcher's own window by its exact title and shows, restores, raises and focuses it.
void bring_launcher_to_front();

// Body of the thread "tovik-tray": makes the icon, reports readiness once, then turns each release
// of the left button over the icon into bring-to-front, `clicked` and a wake-up, until `stop` or
// `end` (the owner's stop at exit).
void tray_thread_main(engine::OneshotSender<bool> ready, std::optional<WakeUp> wake, Flag stop, Flag clicked,
                      std::span<const unsigned char> icon_png, TrayTimings timings = {}, engine::StopToken end = {});

// Body of the thread "tovik-activate": each signal of the show-request event brings the window to
// the front, raises `requested` and wakes the loop; ends when a wait fails or is interrupted (the
// owner interrupts it at exit), or when `stop` was requested.
void activation_wait_thread(std::optional<WakeUp> wake, Flag requested, std::shared_ptr<platform::NamedEvent> event,
                            engine::StopToken stop = {});

// ---- window requests ---------------------------------------------------------------------------

// Send the window to the notification area / bring it back. Several of one kind in one frame count
// as one; a show wins over a hide in the same frame.
struct HideToTray {};
struct ShowLauncher {};

// The flags of a tray thread that reported ready. Letting go of it (replaced, taken out, dropped
// at exit) tells the thread to stop, so a thread never outlives its handle by more than a pass.
class TrayHandle {
public:
    TrayHandle(Flag stop, Flag clicked) : stop_(std::move(stop)), clicked_(std::move(clicked)) {}
    TrayHandle(TrayHandle&&) noexcept = default;
    TrayHandle& operator=(TrayHandle&& o) noexcept {
        if (this != &o) {
            release();
            stop_ = std::move(o.stop_);
            clicked_ = std::move(o.clicked_);
        }
        return *this;
    }
    ~TrayHandle() { release(); }
    const Flag& clicked() const { return clicked_; }
    const Flag& stop() const { return stop_; }

private:
    void release() {
        if (stop_) stop_->store(true);
    }
    Flag stop_;
    Flag clicked_;
};

struct LauncherTray {
    std::optional<engine::UpdateSettings> saved_update_settings;
    std::optional<TrayHandle> tray;
    Flag activation_requested;  // null while no activation thread runs
};

// The activation thread, stopped and joined when the resource is dropped at exit: the thread
// touches the window system and the frame loop's wake-up, which must not outlive the process's
// teardown.
// The event's wait is interrupted before the thread is asked to stop and joined. (A stop
// callback would do the same, but the Windows build's standard library can lose the wake-up its
// destructor waits for, and the join then never returns.)
struct ActivationThread {
    std::shared_ptr<platform::NamedEvent> event;
    engine::WorkerThread thread;

    ActivationThread() = default;
    ActivationThread(ActivationThread&&) noexcept = default;
    ActivationThread& operator=(ActivationThread&&) noexcept = default;
    ~ActivationThread() {
        if (event) event->interrupt();
    }
};

// Starts a tray thread; the system's reason when it cannot. Tests replace it. The plug-in's own
// starter owns the threads it starts and stops and joins them when it is dropped.
struct TrayThreadStarter {
    std::function<base::Result<void, std::string>(engine::OneshotSender<bool> ready, std::optional<WakeUp> wake,
                                                  Flag stop, Flag clicked)>
        start;
};

// Registers LauncherTray (unless present), the two events, the start-up system and the chain of
// poll_tray_clicks then apply_window_requests in the update, each run when its inputs moved.
class TrayPlugin final : public engine::Plugin {
public:
    void build(engine::App& app) override;
};

// True when some argument after the program path is exactly "--tray".
bool started_with_tray_flag();

}  // namespace tovik::core::tray
