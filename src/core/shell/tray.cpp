#include "core/shell/tray.hpp"

#include "core/shell/launcher_icon.hpp"
#include "engine/app/app.hpp"
#include "engine/app/thread_posts.hpp"
#include "engine/log/log.hpp"
#include "engine/app/thread.hpp"
#include "engine/window/wake.hpp"
#include "engine/window/window.hpp"
#include "platform/known_folders.hpp"
#include "platform/process_info.hpp"
#include "engine/image/image.hpp"
#include "platform/tray_icon.hpp"
#include "platform/window_activation.hpp"

#include <thread>

namespace tovik::core::tray {

base::Result<std::vector<std::uint8_t>, std::string> tray_icon_pixels(std::span<const unsigned char> png) {
    auto decoded = engine::image::decode_image(png);
    if (!decoded) return base::unexpected(decoded.error());
    auto& image = *decoded;
    if (image.width == 32 && image.height == 32) return std::move(image.rgba);
    return engine::image::resize_lanczos3(image, 32, 32).rgba;
}

void bring_launcher_to_front() {
    if (platform::bring_own_window_to_front(kWindowTitle) != platform::ActivateResult::brought_to_front) {
        engine::log::warn("Tray: launcher window not found");
    }
}

void tray_thread_main(engine::OneshotSender<bool> ready, std::optional<WakeUp> wake, Flag stop, Flag clicked,
                      std::span<const unsigned char> icon_png, TrayTimings timings, engine::StopToken end) {
    // Clicks still queued from an icon of an earlier hide must not show the launcher now.
    while (platform::try_next_tray_event()) {}
    auto fail = [&](const std::string& error) {
        engine::log::warn("Tray icon unavailable: {}", error);
        ready.send(false);
    };
    auto pixels = tray_icon_pixels(icon_png);
    if (!pixels) return fail(pixels.error());
    auto image = platform::make_tray_icon_image(*std::move(pixels), 32, 32);
    if (!image) return fail(image.error());
    auto made = platform::create_tray_icon(*image, kWindowTitle);
    if (!made) return fail(made.error());
    std::unique_ptr<platform::TrayIcon> icon = *std::move(made);

    ready.send(true);
    engine::log::info("Launcher hidden in the tray");

    while (!stop->load() && !end.stop_requested()) {
        icon->pump();
        while (auto event = platform::try_next_tray_event()) {
            const bool left_release = event->kind == platform::TrayEventKind::click &&
                                      event->button == platform::TrayButton::left &&
                                      event->state == platform::TrayButtonState::up;
            if (!left_release) continue;
            // In front first, then the flag, then the post and the wake-up: by the time a frame
            // sees the flag, the window is already there. The post is counted even without a
            // frame loop to wake (or once it has closed), since the poll sleeps until one comes.
            bring_launcher_to_front();
            clicked->store(true);
            engine::note_thread_post();
            if (wake) (*wake)();
        }
        std::this_thread::sleep_for(timings.pass);
    }
    icon.reset();  // removes it from the notification area, on this thread
}

void activation_wait_thread(std::optional<WakeUp> wake, Flag requested, std::shared_ptr<platform::NamedEvent> event,
                            engine::StopToken stop) {
    for (;;) {
        const platform::WaitResult woke = event->wait(std::chrono::milliseconds::max());
        // The owner ends the thread at exit by interrupting the wait: no show request then.
        if (woke == platform::WaitResult::interrupted || stop.stop_requested()) return;
        if (woke != platform::WaitResult::signalled) {
            engine::log::warn("Activation wait failed");
            return;
        }
        bring_launcher_to_front();
        requested->store(true);
        engine::note_thread_post();
        if (wake) (*wake)();
    }
}

}  // namespace tovik::core::tray

// ---- window requests ---------------------------------------------------------------------------

namespace tovik::core::tray {
namespace {

std::optional<WakeUp> wake_of(const std::optional<engine::Res<engine::WakeUp>>& handle) {
    if (!handle) return std::nullopt;
    engine::WakeUp copy = **handle;
    return WakeUp([copy] { (void)copy.wake(); });  // a loop that is gone has no frame to run
}

engine::UpdateSettings hidden_settings(const TrayTimings& timings) {
    const auto mode = engine::UpdateMode::reactive_low_power(timings.hidden_wait);
    return engine::UpdateSettings{mode, mode};
}

}  // namespace

bool started_with_tray_flag() {
    for (const std::string& arg : platform::arguments())
        if (arg == "--tray") return true;
    return false;
}

void start_activation_and_tray_boot(engine::ResMut<LauncherTray> tray, engine::ResMut<ActivationThread> owner,
                                    engine::EventWriter<HideToTray> hide,
                                    std::optional<engine::Res<engine::WakeUp>> wake_handle) {
    std::optional<WakeUp> wake = wake_of(wake_handle);
    std::shared_ptr<platform::NamedEvent> event;
    if (auto created = platform::create_named_event(kShowRequestEvent)) event = std::move(*created);
    if (!event) {
        const std::optional<std::string> why = platform::runtime_dir_problem();
        engine::log::warn("Activation event unavailable{}", why ? ": " + *why : std::string());
    } else {
        Flag requested = make_flag();
        // The wait has no time limit; the owner going at exit interrupts it. It never sets the
        // event: a launcher starting as this one exits may be waiting on it already, and would
        // take the signal while this thread waited on for ever.
        auto started = engine::spawn_named("tovik-activate", [wake, requested, event](engine::StopToken stop) {
            activation_wait_thread(wake, requested, event, stop);
        });
        if (!started) {
            engine::log::warn("Activation thread failed to start: {}", started.error());
        } else {
            owner->event = event;
            owner->thread = std::move(*started);
            tray->activation_requested = requested;
        }
    }
    if (started_with_tray_flag()) hide.send(HideToTray{});
}

void poll_tray_clicks(engine::ThreadPosts, engine::Res<LauncherTray> tray, engine::EventWriter<ShowLauncher> show) {
    // Both flags are swapped in every run, so one run clears both. Read first: a flag that is down
    // needs no swap, and a frame at rest then writes nothing shared with the tray's threads.
    const bool clicked = tray->tray && tray->tray->clicked()->load() && tray->tray->clicked()->exchange(false);
    const bool activated =
        tray->activation_requested && tray->activation_requested->load() && tray->activation_requested->exchange(false);
    if (clicked || activated) show.send(ShowLauncher{});
}

void apply_window_requests(engine::EventReader<HideToTray> hides, engine::EventReader<ShowLauncher> shows,
                           engine::ResMut<LauncherTray> tray, engine::ResMut<engine::UpdateSettings> settings,
                           engine::Query<engine::Window, engine::With<engine::PrimaryWindow>> windows,
                           engine::Res<TrayTimings> timings, engine::Res<TrayThreadStarter> starter,
                           std::optional<engine::Res<engine::WakeUp>> wake_handle) {
    bool hide = false;
    bool show = false;
    for (const auto& e : hides.read()) {
        (void)e;
        hide = true;
    }
    for (const auto& e : shows.read()) {
        (void)e;
        show = true;
    }
    if (!hide && !show) return;
    auto found = windows.single();
    if (!found) return;
    engine::Window* window = &**found;  // marks the window changed, so the window layer applies it

    if (show) {
        window->visible = true;
        window->minimize_request = engine::MinimizeRequest::Restore;
        window->focused = true;
        if (tray->saved_update_settings) {
            *settings = *tray->saved_update_settings;
            tray->saved_update_settings.reset();
        }
        tray->tray.reset();  // tells the tray thread to remove its icon and end
        return;
    }

    if (!tray->tray) {
        Flag stop = make_flag();
        Flag clicked = make_flag();
        auto [ready_tx, ready_rx] = engine::oneshot<bool>();
        if (auto started = starter->start(std::move(ready_tx), wake_of(wake_handle), stop, clicked); !started) {
            engine::log::warn("Tray thread failed to start: {}", started.error());
        } else {
            auto answer = ready_rx.recv_timeout(timings->ready_wait);
            if (answer && answer.value()) {
                tray->tray.emplace(stop, clicked);
            } else {
                // A thread that becomes ready later removes its icon at once.
                stop->store(true);
            }
        }
        if (!tray->tray) {
            window->visible = true;
            window->minimize_request = engine::MinimizeRequest::Minimize;
            return;
        }
    }
    window->visible = false;
    if (!tray->saved_update_settings) {
        tray->saved_update_settings = *settings;
        *settings = hidden_settings(*timings);
    }
}

void TrayPlugin::build(engine::App& app) {
    app.insert_resource_if_absent(LauncherTray{});
    app.init_resource<TrayTimings>();
    app.init_resource<engine::UpdateSettings>();
    app.init_resource<ActivationThread>();
    if (!app.world().has_resource<TrayThreadStarter>()) {
        // A tray thread ends within a pass of its stop flag; a finished one is joined at the next
        // hide, and those still running at exit are stopped and joined with the starter.
        auto threads = std::make_shared<engine::WorkerGroup>();
        app.insert_resource(TrayThreadStarter{[threads](engine::OneshotSender<bool> ready, std::optional<WakeUp> wake,
                                                        Flag stop, Flag clicked) -> base::Result<void, std::string> {
            auto started = engine::spawn_named(
                "tovik-tray", [ready = std::move(ready), wake, stop, clicked](engine::StopToken end) mutable {
                    tray_thread_main(std::move(ready), wake, stop, clicked, launcher_icon_png(), {}, end);
                });
            if (!started) return base::unexpected(started.error());
            threads->add(std::move(*started));
            return {};
        }});
    }
    app.add_event<HideToTray>().add_event<ShowLauncher>();
    app.add_systems(engine::Startup, start_activation_and_tray_boot);
    // The poll reads flags the tray's threads raise, each raise followed by a post that wakes it;
    // what it sends wakes the requests.
    app.add_systems(engine::Update, engine::chain(engine::system(poll_tray_clicks).when_inputs_change(),
                                                  engine::system(apply_window_requests).when_inputs_change()));
}

}  // namespace tovik::core::tray
