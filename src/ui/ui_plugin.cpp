#include "ui/ui_plugin.hpp"

#include "core/cjk_font_system.hpp"
#include "core/locale/plugin.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/plugin.hpp"

namespace tovik::ui {

// The theme comes first: every plug-in after it builds screens that read UiTheme. The login
// screen and the window icon plug-ins join here, in that order, once they exist.
void UiPlugin::build(engine::App& app) {
    app.add_plugin(ThemePlugin{});
    app.add_plugin(WidgetsPlugin{});
    // The font switch follows the re-translation, so a language change shows in one frame with
    // the right texts in the right font.
    app.insert_resource_if_absent(CjkFont{});
    app.add_systems(engine::PostUpdate, engine::system(apply_cjk_font).after(locale::refresh_translated_texts));
}

}  // namespace tovik::ui
