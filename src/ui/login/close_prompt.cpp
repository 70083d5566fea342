/*
 * Decides what a press of the window's close button does: the program exits at once, or a dialog
 * first offers to close, to end the session or to go back. The systems here call no one another;
 * they meet through components. The dialog's root carries ClosePromptModal, which shows whether
 * one is open and what to despawn, and its three buttons each carry a ClosePromptAction, which the
 * press and hover systems read beside Interaction. Leaving goes out as an event, AppExit or
 * EndSessionAndExit, and nothing here ends the process itself.
 */
#include "ui/login/close_prompt.hpp"

#include <string>
#include <utility>

#include "core/locale/plugin.hpp"
#include "core/locale/translate.hpp"
#include "ui/components.hpp"
#include "ui/widgets/overlay.hpp"

namespace tovik::ui::login::close_prompt {

using engine::ui::AlignItems;
using engine::ui::BackgroundColor;
using engine::ui::BorderColor;
using engine::ui::BorderRadius;
using engine::ui::Color;
using engine::ui::Edges;
using engine::ui::FlexDirection;
using engine::ui::Interaction;
using engine::ui::JustifyContent;
using engine::ui::Node;
using engine::ui::percent;
using engine::ui::px;
using engine::ui::Style;
using engine::ui::Text;
using engine::ui::TextSpan;

namespace {

// A text that the translation systems fill from its key (its first span); it starts empty.
auto translated_text(std::string_view key, engine::ui::FontId font, float size, Color color) {
    return std::make_tuple(Node{}, Text(std::string(), font, size, color), locale::Tr{key});
}

// Spreads the tuple's elements over one spawn call, so they arrive as separate components of a
// single entity. Each element is moved out even when the tuple is passed as an lvalue, so hand it
// a temporary or one that is not used again.
template <class Tuple>
engine::EntityCommands spawn_tuple(engine::ChildBuilder& parent, Tuple&& t) {
    return std::apply([&](auto&&... c) { return parent.spawn(std::move(c)...); }, std::forward<Tuple>(t));
}

// One option paragraph: the label follows the language, the help text keeps the language that
// was current when the dialog was built.
void spawn_option(engine::ChildBuilder& body, const UiTheme& theme, std::string_view label_key,
                  std::string_view help_key) {
    Text text(std::string(), theme.font_semibold, theme.font_size_md, theme.text);
    // The help is a second span because the translation fills only the first; a label change
    // therefore leaves it standing. The leading space keeps it apart from the label.
    text.paragraph.spans.push_back(
        TextSpan{" " + locale::translate(help_key), theme.font_regular, theme.font_size_md, theme.text_secondary});
    body.spawn(Node{}, std::move(text), locale::Tr{label_key});
}

}  // namespace

bool close_needs_prompt(const SessionData& session, const GameSessions& sessions, const games::GameLibrary& library) {
    // Any one of the three is enough: with no refresh token held at all, a running client alone
    // still brings up the dialog.
    return session.has_refresh_token() || sessions.any_refresh_token() || library.any_client_running();
}

void spawn_close_prompt_button(engine::ChildBuilder& parent, const UiTheme& theme, ClosePromptAction action,
                               std::string_view label_key, Color text_color, std::optional<Color> border_color,
                               Color background) {
    Style style;
    style.height = px(40);
    // Growing from a zero basis shares out the row by equal weights. With a content-sized basis
    // the button with the longer caption would come out wider, and the split would shift with the
    // language.
    style.flex_grow = 1;
    style.flex_shrink = 1;
    style.flex_basis = px(0);
    style.align_items = AlignItems::Center;
    style.justify_content = JustifyContent::Center;
    // Without a border colour the width is zero and the colour component is still added, as
    // transparent, so both kinds of button carry the same set of components.
    style.border = Edges::all(border_color ? 1.0f : 0.0f);
    parent
        .spawn(Node{style}, action, engine::ui::Button{}, Interaction::None, BackgroundColor{background},
               BorderColor{border_color.value_or(kTransparent)}, BorderRadius::all(theme.radius))
        .with_children([&](engine::ChildBuilder& button) {
            spawn_tuple(button, translated_text(label_key, theme.font_title, theme.font_size_sm, text_color));
        });
}

// Each call adds another dialog; the check that none is open is made by handle_close_button before
// it calls.
void spawn_close_prompt(engine::Commands& commands, const UiTheme& theme) {
    Style header;
    header.width = percent(100);
    header.padding = Edges{theme.spacing_lg, theme.spacing_sm, theme.spacing_sm, theme.spacing_sm};
    header.border = Edges{0, 0, 0, 1};
    header.align_items = AlignItems::Center;
    header.justify_content = JustifyContent::SpaceBetween;
    // The header, like the button row below, does not give up height when the card is short of
    // room.
    header.flex_shrink = 0;

    Style dismiss;
    dismiss.width = px(36);
    dismiss.height = px(36);
    dismiss.align_items = AlignItems::Center;
    dismiss.justify_content = JustifyContent::Center;
    dismiss.flex_shrink = 0;

    Style body;
    body.width = percent(100);
    body.padding = Edges::all(theme.spacing_lg);
    body.flex_direction = FlexDirection::Column;
    body.row_gap = theme.spacing_md;

    Style row;
    row.width = percent(100);
    row.padding = Edges{theme.spacing_lg, theme.spacing_lg, theme.spacing_md, theme.spacing_md};
    row.border = Edges{0, 0, 1, 0};
    row.align_items = AlignItems::Center;
    row.column_gap = theme.spacing_sm;
    row.flex_shrink = 0;

    // No Interaction on the root: a click on the dimmed area does not close the dialog.
    spawn_overlay_root(commands, engine::ui::ZIndex{engine::ui::ZIndex::Kind::Global, 200}, ClosePromptModal{})
        .with_children([&](engine::ChildBuilder& root_children) {
            spawn_overlay_card(root_children, theme, 480).with_children([&](engine::ChildBuilder& card_children) {
                card_children.spawn(Node{header}, BorderColor{theme.border})
                    .with_children([&](engine::ChildBuilder& h) {
                        spawn_tuple(h, translated_text(kTitleKey, theme.font_semibold, theme.font_size_lg, theme.text));
                        // The transparent background is needed although it shows nothing: the
                        // hover system's query asks for a BackgroundColor and would pass over a
                        // button without one.
                        h.spawn(Node{dismiss}, ClosePromptAction::Dismiss, engine::ui::Button{}, Interaction::None,
                                BorderRadius::all(theme.radius), BackgroundColor{kTransparent})
                            .with_children([&](engine::ChildBuilder& x) {
                                // No translation key here, so the sign stays the same in every
                                // language.
                                x.spawn(Node{}, Text("\u00D7", theme.font_regular, 22, theme.text_secondary));
                            });
                    });
                card_children.spawn(Node{body}).with_children([&](engine::ChildBuilder& b) {
                    spawn_option(b, theme, kCloseLabelKey, kCloseHelpKey);
                    spawn_option(b, theme, kEndSessionLabelKey, kEndSessionHelpKey);
                });
                card_children.spawn(Node{row}, BorderColor{theme.border}).with_children([&](engine::ChildBuilder& r) {
                    // The backgrounds given to these two buttons are the resting colours of
                    // close_prompt_button_color. Change them in both places, or a button will
                    // settle on another colour after its first hover.
                    spawn_close_prompt_button(r, theme, ClosePromptAction::EndSession, kEndSessionKey, theme.error,
                                              theme.error, kTransparent);
                    spawn_close_prompt_button(r, theme, ClosePromptAction::Close, kCloseKey, theme.text_on_accent,
                                              std::nullopt, theme.accent);
                });
            });
        });
}

Color close_prompt_button_color(const UiTheme& theme, ClosePromptAction action, Interaction interaction) {
    // Hovered and pressed look alike: the Close button has accent_hover in both and goes back to
    // accent once the interaction is None.
    const bool lit = interaction != Interaction::None;
    switch (action) {
        case ClosePromptAction::Dismiss: return lit ? Color{1.0f, 1.0f, 1.0f, 0.08f} : kTransparent;
        case ClosePromptAction::Close: return lit ? theme.accent_hover : theme.accent;
        case ClosePromptAction::EndSession: return lit ? with_alpha(theme.error, 0.15f) : kTransparent;
    }
    // Every case above returns, so only a value without a case gets here.
    return kTransparent;
}

void handle_close_button(
    engine::Query<const Interaction, engine::With<screen::CloseButton>, engine::Changed<Interaction>> presses,
    engine::Query<engine::Entity, engine::With<ClosePromptModal>> open_prompts, engine::Res<SessionData> session,
    engine::Res<GameSessions> sessions, engine::Res<games::GameLibrary> library, engine::Res<UiTheme> theme,
    engine::Commands commands, engine::EventWriter<engine::AppExit> exit) {
    // The Changed filter lets a button through when its Interaction is written, so holding it down
    // does not ask again each frame.
    for (const Interaction& interaction : presses) {
        if (interaction != Interaction::Pressed) continue;
        // A dialog spawned earlier this frame is not visible yet; the frame after, it is.
        if (!open_prompts.is_empty()) continue;
        if (close_needs_prompt(*session, *sessions, *library)) {
            spawn_close_prompt(commands, *theme);
        } else {
            exit.send(engine::AppExit::success());
            return;
        }
    }
}

void handle_close_prompt_buttons(
    engine::Query<const Interaction, const ClosePromptAction, engine::Changed<Interaction>> buttons,
    engine::Query<engine::Entity, engine::With<ClosePromptModal>> prompts, engine::Commands commands,
    engine::EventWriter<engine::AppExit> exit, engine::EventWriter<games::EndSessionAndExit> end_session) {
    for (auto [interaction, action] : buttons) {
        if (interaction != Interaction::Pressed) continue;
        // Done before the switch because all three answers take the dialog away; for Dismiss that
        // is the whole effect.
        for (engine::Entity prompt : prompts) commands.entity(prompt).despawn();
        switch (action) {
            case ClosePromptAction::Dismiss: break;
            case ClosePromptAction::Close: exit.send(engine::AppExit::success()); break;
            // Only this event is sent, without an AppExit beside it, which is what sets this
            // answer apart from Close.
            case ClosePromptAction::EndSession: end_session.send(games::EndSessionAndExit{}); break;
        }
        return;  // at most one press per frame
    }
}

void handle_close_prompt_hover(
    engine::Res<UiTheme> theme,
    engine::Query<const Interaction, const ClosePromptAction, engine::ui::BackgroundColor, engine::Changed<Interaction>>
        buttons) {
    // Going from hovered to pressed gives the same colour, so set_if_neq writes nothing and the
    // background is not marked as changed.
    for (auto [interaction, action, background] : buttons)
        background.set_if_neq(engine::ui::BackgroundColor{close_prompt_button_color(*theme, action, interaction)});
}

}  // namespace tovik::ui::login::close_prompt
