#include "ui/window_icon.hpp"

#include "core/shell/launcher_icon.hpp"
#include "engine/app/app.hpp"
#include "engine/log/log.hpp"
#include "engine/image/image.hpp"
#include "engine/window/native.hpp"
#include "engine/window/window.hpp"

namespace tovik::ui {
namespace {

// Waits for the native window, then makes its one attempt; a failure is logged once, never again.
void set_window_icon(engine::Local<bool> attempted, engine::NonSend<engine::NativeWindows> natives,
                     engine::Query<engine::Entity, engine::With<engine::PrimaryWindow>> primary) {
    if (*attempted) return;
    auto entity = primary.single();
    if (!entity) return;
    const engine::NativeWindow* native = natives->get(*entity);
    if (!native) return;
    *attempted = true;

    auto decoded = engine::image::decode_image(launcher_icon_png());
    if (!decoded) {
        engine::log::warn("failed to decode window icon: {}", decoded.error());
        return;
    }
    auto& image = *decoded;
    auto icon = engine::WindowIcon::from_rgba(std::move(image.rgba), image.width, image.height);
    if (!icon) {
        engine::log::warn("failed to build window icon: {}", icon.error());
        return;
    }
    native->set_icon(*icon);
}

}  // namespace

// The window layer marks its native windows when one comes or goes, so the wait costs nothing.
void WindowIconPlugin::build(engine::App& app) {
    app.add_systems(engine::Update, engine::system(set_window_icon).when_inputs_change());
}

}  // namespace tovik::ui
