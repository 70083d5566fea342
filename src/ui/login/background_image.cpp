/*
 * Takes what arrives on the background worker's channel and puts the newest picture into the
 * background containers. One run first empties the channel into local variables; only then is the
 * loader written and the picture decoded. A successful decode replaces the loader's current handle
 * and gives each container the same image.
 */
#include "ui/login/background_image.hpp"

#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "engine/log/log.hpp"
#include "engine/ui/node.hpp"

namespace tovik::ui::login {

namespace eui = engine::ui;
namespace background = networking::background;

void poll_background_image(engine::ThreadPosts, engine::ResMut<BackgroundImageLoader> loader,
                           engine::ResMut<eui::Images> images,
                           engine::Commands commands,
                           engine::Query<engine::Entity, engine::With<BackgroundImageContainer>> containers) {
    if (!loader.get().receiver) return;
    // Draining an empty channel changes nothing: the loader is written only once a message came.
    const auto& receiver = *loader.get().receiver;

    std::optional<std::vector<std::uint8_t>> picture;
    bool finished = false;
    bool closed = false;
    for (;;) {
        auto received = receiver.try_recv();
        if (received.is_empty()) break;
        if (received.is_closed()) {
            closed = true;
            break;
        }
        networking::BackgroundImageMessage* message = received.get();
        if (!message) continue;
        if (auto* data = std::get_if<background::ImageData>(message)) {
            // Only the newest picture of a frame is worth decoding.
            picture = std::move(data->bytes);
        } else if (std::holds_alternative<background::Checked>(*message)) {
            finished = true;
        } else if (auto* note = std::get_if<background::NotChecked>(message)) {
            engine::log::warn("Background image not checked: {}", note->text);
        }
    }
    // A lone NotChecked message ends here, so the pending game is not marked as finished.
    if (!finished && !closed && !picture) return;
    BackgroundImageLoader& l = *loader;
    // Done before decoding: the check counts as finished even when it brought no picture or one
    // that fails to decode.
    if (finished && l.pending) l.finished_games.insert(*l.pending);
    // `receiver` refers into the loader, so the channel must not be read after this reset.
    if (closed) l.receiver.reset();
    if (!picture) return;

    // The engine's decoder refuses huge pictures before it decodes a pixel.
    auto handle = images->load_bytes(*picture);
    picture.reset();
    if (!handle) {
        engine::log::warn("Failed to decode background image: {}", handle.error().message);
        return;
    }
    l.current = *handle;
    for (engine::Entity container : containers)
        commands.entity(container).insert(
            eui::UiImage{*handle, eui::Color{1, 1, 1, 1}, false, eui::ImageSampler::Nearest});
    engine::log::info("Background image loaded successfully");
}

}  // namespace tovik::ui::login
