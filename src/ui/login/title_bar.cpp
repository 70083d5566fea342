/*
 * Builds the title bar's entities and handles two of its parts, the drag area and the minimise
 * button. The bar is layered: a drag area over its whole surface, then the centred title, then the
 * buttons. Both handlers look at interactions that have just changed, so holding a press does not
 * repeat the request. The back, language and close buttons only receive their components here;
 * their presses are not handled in these functions.
 */
#include "ui/login/title_bar.hpp"

#include <string>

#include "ui/components.hpp"
#include "ui/login/language_picker.hpp"

namespace tovik::ui::login {

using engine::ui::AlignItems;
using engine::ui::BackgroundColor;
using engine::ui::Interaction;
using engine::ui::JustifyContent;
using engine::ui::Node;
using engine::ui::percent;
using engine::ui::PositionType;
using engine::ui::px;
using engine::ui::Style;
using engine::ui::Text;

namespace {

// Shared by the back, language, minimise and close buttons. Each call returns a fresh copy, so a
// caller can alter its own, as the back button does with its visibility.
Style window_button_style() {
    Style s;
    s.width = px(kWindowButtonWidth);
    s.height = percent(100);
    s.align_items = AlignItems::Center;
    s.justify_content = JustifyContent::Center;
    return s;
}

}  // namespace

void build_title_bar(engine::ChildBuilder& root, const engine::ui::ImageHandle& globe_icon, const UiTheme& theme) {
    Style bar;
    // Out of the root's flow, so the bar lies over the screen's content and does not push it down
    // by 32 px.
    bar.position_type = PositionType::Absolute;
    bar.left = px(0);
    bar.top = px(0);
    bar.width = percent(100);
    bar.height = px(kTitleBarHeight);
    bar.align_items = AlignItems::Center;
    // This spreads just the back button and the window button group, to the left and right ends;
    // the drag area and the title overlay are absolute and take no part.
    bar.justify_content = JustifyContent::SpaceBetween;

    Style drag;
    drag.position_type = PositionType::Absolute;
    drag.left = px(0);
    drag.top = px(0);
    drag.width = percent(100);
    drag.height = percent(100);

    // Starts at the sidebar's edge, so the title is centred over the background pane.
    Style overlay;
    // Setting left and right but no width lets the span follow the window. With a 1200 px window
    // and the 355 px sidebar it is 845 px wide, and the title is centred at 777.5.
    overlay.position_type = PositionType::Absolute;
    overlay.left = px(theme.sidebar_width);
    overlay.right = px(0);
    overlay.top = px(0);
    overlay.height = percent(100);
    overlay.align_items = AlignItems::Center;
    overlay.justify_content = JustifyContent::Center;

    Style back = window_button_style();
    // Hidden, yet still laid out. SpaceBetween needs this second item to hold the button group at
    // the right end; a lone item would go to the left.
    back.visibility = engine::ui::Visibility::Hidden;

    Style group;
    // A definite height here gives the buttons' own 100% something to resolve against. The width
    // comes from the content: three buttons of 46 px make 138.
    group.height = percent(100);
    group.align_items = AlignItems::Center;

    Style globe;
    globe.width = px(18);
    globe.height = px(18);

    root.spawn(Node{bar}).with_children([&](engine::ChildBuilder& b) {
        // It has an Interaction but no Button component, so the pointer can press it while the tab
        // walk's button test does not match it.
        b.spawn(Node{drag}, screen::TitleBarDragArea{}, Interaction::None);
        b.spawn(Node{overlay}).with_children([&](engine::ChildBuilder& o) {
            o.spawn(Node{}).with_children([&](engine::ChildBuilder& n) {
                n.spawn(Node{}, Text("Tovik Launcher", theme.font_semibold, theme.font_size_sm,
                                     with_alpha(theme.text_secondary, 0.85f)));
            });
        });
        // Unlike the other window buttons, this one carries a LoginAction and UiButton, the same
        // pair as the buttons in the terms footer.
        b.spawn(Node{back}, BackButton{}, LoginAction::Back, UiButton{}, engine::ui::Button{}, Interaction::None,
                engine::ui::Visibility::Hidden, BackgroundColor{kTransparent})
            .with_children(
                [&](engine::ChildBuilder& c) { c.spawn(Node{}, Text("\u2190", theme.font_regular, 28, theme.text)); });
        b.spawn(Node{group}).with_children([&](engine::ChildBuilder& g) {
            g.spawn(Node{window_button_style()}, LanguageButton{}, engine::ui::Button{}, Interaction::None,
                    BackgroundColor{kTransparent})
                .with_children([&](engine::ChildBuilder& c) {
                    c.spawn(Node{globe},
                            engine::ui::UiImage{globe_icon, theme.accent, false, engine::ui::ImageSampler::Linear});
                });
            g.spawn(Node{window_button_style()}, screen::MinimizeButton{}, engine::ui::Button{}, Interaction::None,
                    BackgroundColor{kTransparent})
                .with_children([&](engine::ChildBuilder& c) {
                    c.spawn(Node{}, Text("\u2212", theme.font_regular, 22, theme.accent));
                });
            g.spawn(Node{window_button_style()}, screen::CloseButton{}, engine::ui::Button{}, Interaction::None,
                    BackgroundColor{kTransparent})
                .with_children([&](engine::ChildBuilder& c) {
                    c.spawn(Node{}, Text("\u00D7", theme.font_regular, 22, theme.accent));
                });
        });
    });
}

void handle_title_bar_drag(
    engine::Query<const Interaction, engine::With<screen::TitleBarDragArea>, engine::Changed<Interaction>> areas,
    engine::Res<engine::ButtonInput<engine::MouseButton>> mouse,
    engine::Query<engine::Window, engine::With<engine::PrimaryWindow>> windows) {
    for (const Interaction& interaction : areas) {
        if (interaction != Interaction::Pressed) continue;
        // A right-button press also makes the area pressed; only the left button drags.
        if (!mouse->pressed(engine::MouseButton::Left)) continue;
        // Without exactly one primary window, single() yields nothing and the press is dropped.
        // The flag is a request; this handler does not clear it.
        if (auto window = windows.single()) (*window)->start_drag_move = true;
    }
}

// Only the Interaction is tested, so a press made with Enter or Space counts like a click. A mouse
// button test like the one in the drag handler would shut the keyboard out.
void handle_minimize_button(
    engine::Query<const Interaction, engine::With<screen::MinimizeButton>, engine::Changed<Interaction>> buttons,
    engine::EventWriter<core::tray::HideToTray> hide) {
    for (const Interaction& interaction : buttons)
        if (interaction == Interaction::Pressed) hide.send(core::tray::HideToTray{});
}

}  // namespace tovik::ui::login
