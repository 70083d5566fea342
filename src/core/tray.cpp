/*
 * Runs two background loops that bring the launcher window back when something outside the frame
 * loop asks for it. One owns the tray icon from creation to removal and polls its event queue; the
 * other blocks on a named event. Both answer a hit in the same order: raise the window, set a
 * shared flag, then call the wake-up if one was given. The tray loop starts only after the icon
 * exists and `ready` has been sent true.
 */
#include "core/tray.hpp"

#include "engine/app/log.hpp"
#include "engine/image/image.hpp"
#include "platform/tray_icon.hpp"
#include "platform/window_activation.hpp"

#include <thread>

namespace tovik::core::tray {

std::variant<std::vector<std::uint8_t>, std::string> tray_icon_pixels(std::span<const unsigned char> png) {
    auto decoded = engine::image::decode_image(png);
    if (auto* err = std::get_if<std::string>(&decoded)) return *err;
    auto& image = std::get<engine::image::Image>(decoded);
    if (image.width == 32 && image.height == 32) return std::move(image.rgba);
    return engine::image::resize_lanczos3(image, 32, 32).rgba;
}

void bring_launcher_to_front() {
    if (platform::bring_own_window_to_front(kWindowTitle) != platform::ActivateResult::brought_to_front) {
        engine::log::warn("Tray: launcher window not found");
    }
}

void tray_thread_main(engine::OneshotSender<bool> ready, std::optional<WakeUp> wake, Flag stop, Flag clicked,
                      std::span<const unsigned char> icon_png, TrayTimings timings) {
    // Clicks still queued from an icon of an earlier hide must not show the launcher now.
    while (platform::try_next_tray_event()) {
    }
    // Each failed step before the loop ends here, so the waiting side gets its false and the
    // thread returns without an icon.
    auto fail = [&](const std::string& error) {
        engine::log::warn("Tray icon unavailable: {}", error);
        ready.send(false);
    };
    auto pixels = tray_icon_pixels(icon_png);
    if (auto* err = std::get_if<std::string>(&pixels)) return fail(*err);
    auto image = platform::make_tray_icon_image(std::move(std::get<std::vector<std::uint8_t>>(pixels)), 32, 32);
    if (auto* err = std::get_if<std::string>(&image)) return fail(*err);
    auto made = platform::create_tray_icon(std::get<platform::TrayIconImage>(image), kWindowTitle);
    if (auto* err = std::get_if<std::string>(&made)) return fail(*err);
    std::unique_ptr<platform::TrayIcon> icon = std::move(std::get<std::unique_ptr<platform::TrayIcon>>(made));

    ready.send(true);
    engine::log::info("Launcher hidden in the tray");

    // `stop` is read once per pass: with the default 50 ms, a request may wait about that long,
    // and events being drained are still handled.
    while (!stop->load()) {
        icon->pump();
        // Empties the queue in each pass. Two releases in one pass raise the window twice but
        // leave one true flag.
        while (auto event = platform::try_next_tray_event()) {
            const bool left_release = event->kind == platform::TrayEventKind::click &&
                                      event->button == platform::TrayButton::left &&
                                      event->state == platform::TrayButtonState::up;
            if (!left_release) continue;
            // In front first, then the flag, then the wake-up: by the time a frame sees the flag,
            // the window is already there.
            bring_launcher_to_front();
            clicked->store(true);
            if (wake) (*wake)();
        }
        std::this_thread::sleep_for(timings.pass);
    }
    icon.reset();  // removes it from the notification area, on this thread
}

void activation_wait_thread(std::optional<WakeUp> wake, Flag requested, std::shared_ptr<platform::NamedEvent> event) {
    for (;;) {
        // Waits without a practical time limit. A result other than signalled ends the thread, and
        // nothing here restarts it.
        if (event->wait(std::chrono::milliseconds::max()) != platform::WaitResult::signalled) {
            engine::log::warn("Activation wait failed");
            return;
        }
        bring_launcher_to_front();
        requested->store(true);
        if (wake) (*wake)();
    }
}

}  // namespace tovik::core::tray
