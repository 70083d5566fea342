#include "ui/ui_plugin.hpp"

#include "engine/window/window.hpp"
#include "ui/components.hpp"
#include "ui/login/plugin.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/plugin.hpp"
#include "ui/window_icon.hpp"

namespace tovik::ui {
namespace {

// Typed text (capitals, AltGr and dead keys, input-method commits) reaches the program only while
// the window's text input is on, so it follows whether some text field holds the focus.
void sync_window_text_input(engine::Query<engine::Entity, engine::With<InputFocused>> focused,
                            engine::Query<engine::Window, engine::With<engine::PrimaryWindow>> windows) {
    auto window = windows.single();
    if (!window) return;
    const bool wanted = !focused.is_empty();
    if (window->get().ime_enabled != wanted) (**window).ime_enabled = wanted;
}

}  // namespace

// The theme comes first: every plug-in after it builds screens that read UiTheme.
void LauncherUiPlugin::build(engine::App& app) {
    app.add_plugin(ThemePlugin{});
    app.add_plugin(WidgetsPlugin{});
    app.add_systems(engine::PostUpdate, engine::system(sync_window_text_input).when_inputs_change());
    app.add_plugin(login::LoginPlugin{});
    app.add_plugin(WindowIconPlugin{});
}

}  // namespace tovik::ui
