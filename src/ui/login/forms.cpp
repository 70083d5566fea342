/*
 * Builds the node trees of the login sidebar's forms from private helpers for styles, keyed texts,
 * input boxes, links and submit buttons. The body builders stack those pieces in screen order
 * under the container they are given and attach marker components, by which systems later find the
 * nodes. A keyed text is spawned empty with a locale::Tr beside it, while placeholders, worded
 * submit buttons and the mode-dependent texts are translated on the spot. rebuild_form_container
 * swaps forms by emptying a container and running another body in it, so a body has to work as the
 * container's entire content.
 */
#include "ui/login/forms.hpp"

#include <utility>

#include "core/locale/plugin.hpp"
#include "core/locale/translate.hpp"
#include "ui/components.hpp"
#include "ui/login/code_input.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/countdown.hpp"
#include "ui/widgets/input_systems.hpp"
#include "ui/widgets/password_toggle.hpp"
#include "ui/widgets/text_input_nodes.hpp"

namespace tovik::ui::login {

using engine::ChildBuilder;
using engine::ui::AlignItems;
using engine::ui::AlignSelf;
using engine::ui::BackgroundColor;
using engine::ui::BorderColor;
using engine::ui::BorderRadius;
using engine::ui::Edges;
using engine::ui::FlexDirection;
using engine::ui::Interaction;
using engine::ui::JustifyContent;
using engine::ui::JustifyText;
using engine::ui::Node;
using engine::ui::OverflowAxis;
using engine::ui::percent;
using engine::ui::px;
using engine::ui::Style;
using engine::ui::Text;

namespace {

// Extra room at the right of a box for its reveal button.
constexpr float kRevealReserve = 36.0f;
// Used as a font size, since the arrow is a character of the title font and not an image.
constexpr float kArrowSize = 28.0f;

Style column() {
    Style s;
    s.flex_direction = FlexDirection::Column;
    return s;
}

Style centred() {
    Style s;
    s.align_items = AlignItems::Center;
    s.justify_content = JustifyContent::Center;
    return s;
}

// The three boxes of a text link: the clickable row, the column holding the text above its
// underline, and the underline (shown while hovered).
struct LinkStyles {
    Style row;
    Style stack;
    Style underline;
};

// The stack has no width of its own, so in the centred row it shrinks to its text, and the
// underline at 100 percent of the stack is as long as the text, not the row. The underline keeps
// its 1 px of height from the start and is spawned transparent, so showing it is a change of
// colour that moves nothing.
LinkStyles link_styles(float margin_top) {
    LinkStyles s{centred(), column(), Style{}};
    s.row.width = percent(100);
    s.row.margin.top = margin_top;
    s.row.padding = Edges::all(4);
    s.stack.align_items = AlignItems::Center;
    s.underline.width = percent(100);
    s.underline.height = px(1);
    return s;
}

Text centred_text(std::string text, engine::ui::FontId font, float size, engine::ui::Color color) {
    Text t(std::move(text), font, size, color);
    t.paragraph.justify = JustifyText::Center;
    return t;
}

// A keyed text: empty until the translation refresh fills it in the frame it appears.
template <class... Extra>
void spawn_keyed_text(ChildBuilder& parent, Style style, std::string_view key, engine::ui::FontId font, float size,
                      engine::ui::Color color, Extra... extra) {
    // The empty Text already carries font, size and colour, so the refresh has just the string to
    // supply through the key on the same entity.
    parent.spawn(Node{style}, Text("", font, size, color), locale::Tr{key}, std::move(extra)...);
}

// The e-mail, password and confirmation boxes; `marker` names the field, `secret` gives it the
// masked mode and the reveal button.
template <class Marker>
void spawn_input_box(ChildBuilder& parent, const UiTheme& theme, Marker marker, TextInputMode mode,
                     std::string placeholder) {
    // The mode alone decides this; nothing checks it against `marker`, so callers have to pass a
    // fitting pair.
    const bool secret = mode == TextInputMode::Secret;
    Style box;
    box.width = percent(100);
    box.height = px(48);
    box.margin.bottom = theme.spacing_md;
    box.border = Edges::all(1);
    box.overflow = {OverflowAxis::Clip, OverflowAxis::Clip};
    box.align_items = AlignItems::Center;
    box.justify_content = JustifyContent::Start;

    TextInput input;
    // Holds for every box at spawn. limit_password_inputs selects boxes whose password marker was
    // just added, which is how the lower kPasswordMaxLength reaches them afterwards.
    input.max_len = 256;
    input.mode = mode;
    // Copied here and moved further down, because both the TextInput and the visible placeholder
    // node need the string.
    input.placeholder = placeholder;
    // PasswordReveal{false} goes on the e-mail box too; a secret box differs by its mode, its
    // reserved room and the eye button.
    parent
        .spawn(Node{box}, std::move(marker), UiInput{}, PasswordReveal{false}, std::move(input), Interaction::None,
               BackgroundColor{theme.surface_raised}, BorderColor{theme.border}, BorderRadius::all(theme.radius))
        .with_children([&](ChildBuilder& b) {
            // The callback captures locals by reference, so it relies on with_children running it
            // before this function returns. A secret box keeps 36 units free at the right, any
            // other box 0.
            spawn_input_internals(b, {theme.font_regular, theme.font_size_md}, theme, std::move(placeholder),
                                  theme.text_muted, secret ? kRevealReserve : 0.0f);
            if (secret) spawn_password_eye(b);
        });
}

// A transparent clickable node holding one keyed text.
template <class Marker>
void spawn_text_link(ChildBuilder& parent, Style style, Marker marker, std::string_view key, engine::ui::FontId font,
                     float size, engine::ui::Color color) {
    parent.spawn(Node{style}, std::move(marker), engine::ui::Button{}, Interaction::None, BackgroundColor{kTransparent})
        .with_children([&](ChildBuilder& l) { spawn_keyed_text(l, Style{}, key, font, size, color); });
}

// A submit button: the accent block with one centred text.
void spawn_primary_button(ChildBuilder& parent, const UiTheme& theme, LoginAction action, std::string text,
                          engine::ui::FontId font, float size) {
    Style button = centred();
    button.width = percent(100);
    button.height = px(48);
    button.margin.top = theme.spacing_sm;
    // The action is a component of the button itself, so whatever handles the press can read what
    // to submit from the pressed entity and needs no knowledge of its text.
    parent
        .spawn(Node{button}, action, UiButton{}, PrimaryButton{}, engine::ui::Button{}, Interaction::None,
               BackgroundColor{theme.accent}, BorderRadius::all(theme.radius))
        .with_children([&](ChildBuilder& b) {
            b.spawn(Node{}, SubmitButtonText{}, centred_text(std::move(text), font, size, theme.text_on_accent));
        });
}

}  // namespace

// The theme's small corner radius doubles as the gap between a label and its box, so changing that
// radius also shifts the fields.
void spawn_field_label(ChildBuilder& parent, const UiTheme& theme, std::string_view key) {
    Style label;
    label.margin.bottom = theme.radius_small;
    spawn_keyed_text(parent, label, key, theme.font_semibold, theme.font_size_sm, theme.text_secondary);
}

// The box is marked PasswordInput whatever the label says. A confirmation box therefore cannot
// come from here; spawn_password_fields assembles it from the label and box helpers with its own
// marker.
void spawn_labelled_input(ChildBuilder& parent, const UiTheme& theme, std::string_view label_key,
                          std::string placeholder) {
    spawn_field_label(parent, theme, label_key);
    spawn_input_box(parent, theme, PasswordInput{}, TextInputMode::Secret, std::move(placeholder));
}

// State, marker and Button sit on the row and not on the small square, so the text beside the
// square belongs to the clickable area as well.
void spawn_keep_session_row(ChildBuilder& parent, const UiTheme& theme) {
    Style row;
    row.margin.top = theme.spacing_md;
    row.column_gap = theme.spacing_sm;
    row.align_items = AlignItems::Center;
    Style box = centred();
    box.width = px(18);
    box.height = px(18);
    box.border = Edges::all(1);

    parent
        .spawn(Node{row}, screen::KeepLoginCheckbox{}, Checkbox{}, CheckboxState{false}, engine::ui::Button{},
               Interaction::None, BackgroundColor{kTransparent})
        .with_children([&](ChildBuilder& r) {
            r.spawn(Node{box}, CheckboxBox{}, BackgroundColor{kTransparent}, BorderColor{theme.border},
                    BorderRadius::all(4))
                .with_children([&](ChildBuilder& b) {
                    // Empty to agree with the CheckboxState{false} on the row.
                    b.spawn(Node{}, CheckboxIcon{}, Text("", theme.font_semibold, 12, theme.text_on_accent));
                });
            spawn_keyed_text(r, Style{}, "login-keep-session", theme.font_regular, theme.font_size_sm,
                             theme.text_secondary);
        });
}

// rebuild_form_container looks for the FormContainer marker, so the body gets a container of its
// own; a later rebuild clears that and leaves the other children of `parent` alone.
void spawn_login_form(ChildBuilder& parent, const UiTheme& theme) {
    Style container = column();
    container.width = percent(100);
    parent.spawn(Node{container}, screen::FormContainer{}).with_children([&](ChildBuilder& c) {
        spawn_email_form_body(c, theme);
    });
}

// Matches FormBodyBuilder, so it can fill a new container here or be handed to
// rebuild_form_container. Title and toggle start from the sign-in keys whatever mode the form data
// holds; sync_auth_mode_texts brings them in line with it.
void spawn_email_form_body(ChildBuilder& container, const UiTheme& theme) {
    // Translated once here; the mode and language systems rewrite these in place.
    std::string title = locale::translate("auth-login-title");
    std::string email_placeholder = locale::translate("login-email-placeholder");
    std::string password_placeholder = locale::translate("login-password-placeholder");
    std::string toggle = locale::translate("auth-login-toggle");

    Style title_style;
    title_style.margin.bottom = theme.spacing_lg;
    // Carries no locale::Tr, because the right key depends on the mode; a fixed key would compete
    // with sync_auth_mode_texts for the same Text.
    container.spawn(Node{title_style}, AuthFormTitle{},
                    Text(std::move(title), theme.font_regular, theme.font_size_xl, theme.text));

    spawn_field_label(container, theme, "login-email-label");
    spawn_input_box(container, theme, screen::EmailInput{}, TextInputMode::Lowercase, std::move(email_placeholder));

    // Label, box and forgot link share one node, so sync_password_group_visibility can take them
    // out of the layout together. Anything added to this group follows it.
    Style group = column();
    group.width = percent(100);
    container.spawn(Node{group}, PasswordFieldGroup{}).with_children([&](ChildBuilder& g) {
        spawn_labelled_input(g, theme, "login-password-label", std::move(password_placeholder));
        Style forgot;
        // Flex margins add up and do not collapse, so the negative margin eats into the box's
        // bottom margin: the gap is spacing_md - spacing_sm, for example 16 - 8 = 8 units, which
        // keeps the link close to its box.
        forgot.margin.top = -theme.spacing_sm;
        forgot.margin.bottom = theme.spacing_sm;
        forgot.padding = Edges::all(2);
        forgot.align_self = AlignSelf::End;
        spawn_text_link(g, forgot, ForgotPasswordLink{}, "login-forgot-password", theme.font_regular,
                        theme.font_size_sm, theme.accent);
    });

    // The arrow alone: what the button does is carried by its action, not by a text.
    spawn_primary_button(container, theme, LoginAction::SubmitCredentials, "\u2192", theme.font_title, kArrowSize);

    spawn_keep_session_row(container, theme);

    const LinkStyles link = link_styles(theme.spacing_md);
    // AuthModeLink has to be on the node that holds the Interaction, since handle_auth_mode_link
    // queries the two together along with the background.
    container
        .spawn(Node{link.row}, AuthModeLink{}, engine::ui::Button{}, Interaction::None, BackgroundColor{kTransparent})
        .with_children([&](ChildBuilder& l) {
            l.spawn(Node{link.stack}).with_children([&](ChildBuilder& s) {
                s.spawn(Node{}, AuthModeLinkText{},
                        Text(std::move(toggle), theme.font_regular, theme.font_size_sm, theme.accent));
                s.spawn(Node{link.underline}, AuthModeUnderline{}, BackgroundColor{kTransparent});
            });
        });
}

// Regular is not one fixed gap: it means spacing_lg under a title or the countdown block, and
// spacing_md under the rules or the code boxes. Compact is spacing_sm in all four.
void spawn_form_title(ChildBuilder& parent, const UiTheme& theme, std::string_view key, FormSpacing spacing) {
    Style title;
    title.margin.bottom = spacing == FormSpacing::Compact ? theme.spacing_sm : theme.spacing_lg;
    spawn_keyed_text(parent, title, key, theme.font_regular, theme.font_size_xl, theme.text);
}

// Translated while the form is built, with no Tr attached, so the wording is that of the language
// current at this moment.
void spawn_submit_button(ChildBuilder& parent, const UiTheme& theme, LoginAction action, std::string_view key) {
    spawn_primary_button(parent, theme, action, locale::translate(key), theme.font_title, theme.font_size_md);
}

void spawn_password_rules(ChildBuilder& parent, const UiTheme& theme, FormSpacing spacing) {
    Style rules;
    rules.margin.bottom = spacing == FormSpacing::Compact ? theme.spacing_sm : theme.spacing_md;
    spawn_keyed_text(parent, rules, "password-rules", theme.font_regular, theme.font_size_sm, theme.text_secondary);
}

// The two boxes need different markers: sync_password_fields reads the confirmation from entities
// that have PasswordConfirmInput and lack PasswordInput, so using spawn_labelled_input twice would
// leave the form without a confirmation.
void spawn_password_fields(ChildBuilder& parent, const UiTheme& theme) {
    spawn_labelled_input(parent, theme, "password-new-label", locale::translate("password-new-placeholder"));
    std::string confirm = locale::translate("password-confirm-placeholder");
    spawn_field_label(parent, theme, "password-confirm-label");
    spawn_input_box(parent, theme, PasswordConfirmInput{}, TextInputMode::Secret, std::move(confirm));
}

// `spacing` changes just the gap under the row of boxes; the label keeps spacing_sm either way.
void spawn_code_entry(ChildBuilder& parent, const UiTheme& theme, FormSpacing spacing) {
    Style label;
    label.margin.bottom = theme.spacing_sm;
    spawn_keyed_text(parent, label, "code-form-label", theme.font_semibold, theme.font_size_sm, theme.text_secondary);
    Style row = centred();
    row.width = percent(100);
    row.margin.bottom = spacing == FormSpacing::Compact ? theme.spacing_sm : theme.spacing_md;
    row.column_gap = theme.spacing_sm;
    parent.spawn(Node{row}, CodeBoxRow{}).with_children([&](ChildBuilder& r) { spawn_code_boxes(r, theme); });
}

void spawn_code_form_body(ChildBuilder& parent, const UiTheme& theme, FormSpacing spacing) {
    Style body = column();
    body.width = percent(100);
    body.margin.bottom = spacing == FormSpacing::Compact ? theme.spacing_sm : theme.spacing_lg;
    body.row_gap = theme.radius_small;
    body.align_items = AlignItems::Center;
    Style timer;
    timer.width = percent(100);
    timer.justify_content = JustifyContent::Center;
    Style resend;
    resend.padding = Edges::all(2);

    parent.spawn(Node{body}).with_children([&](ChildBuilder& b) {
        // The first text is formatted from the same constant the timer starts with, so the two
        // agree before any countdown step has run.
        b.spawn(Node{timer}, CodeTimerMarker{}, CountdownTimer{kCodeTimerSeconds, false}, CountdownText{},
                centred_text(format_countdown(kCodeTimerSeconds), theme.font_regular, theme.font_size_md,
                             theme.text_secondary));
        b.spawn(Node{resend}, ResendCodeLink{}, engine::ui::Button{}, Interaction::None, BackgroundColor{kTransparent})
            .with_children([&](ChildBuilder& l) {
                // Spawned empty and without a key, so its wording has to be written by a system
                // that looks up ResendCodeText.
                l.spawn(Node{}, ResendCodeText{}, Text("", theme.font_regular, theme.font_size_sm, theme.text_muted));
            });
    });
}

void spawn_code_form(ChildBuilder& container, const UiTheme& theme) {
    spawn_form_title(container, theme, "code-form-title");
    spawn_code_entry(container, theme);
    spawn_code_form_body(container, theme);
    spawn_submit_button(container, theme, LoginAction::SubmitCode, "code-form-submit");
    spawn_keep_session_row(container, theme);
}

// Compact goes to every call that accepts it; the password fields and the submit button have no
// such parameter. Unlike the code and create-password forms, this one has no keep-session row.
void spawn_reset_password_form_body(ChildBuilder& container, const UiTheme& theme) {
    spawn_form_title(container, theme, "password-reset-title", FormSpacing::Compact);
    spawn_code_entry(container, theme, FormSpacing::Compact);
    spawn_code_form_body(container, theme, FormSpacing::Compact);
    spawn_password_rules(container, theme, FormSpacing::Compact);
    spawn_password_fields(container, theme);
    spawn_submit_button(container, theme, LoginAction::SubmitResetPassword, "password-reset-submit");
}

// Shares the rules and the password pair with the reset form but submits under its own action,
// which keeps the two flows apart.
void spawn_create_password_form_body(ChildBuilder& container, const UiTheme& theme) {
    // No code entry: the code was accepted before this form.
    spawn_form_title(container, theme, "password-create-title");
    spawn_password_rules(container, theme);
    spawn_password_fields(container, theme);
    spawn_submit_button(container, theme, LoginAction::SubmitCreatePassword, "password-create-submit");
    spawn_keep_session_row(container, theme);
}

// The text is keyed, unlike the mode link's: the caller picks one key and it stays, so the
// translation refresh can keep the wording current.
void spawn_switch_account_link(ChildBuilder& parent, const UiTheme& theme, std::string_view key) {
    const LinkStyles link = link_styles(theme.spacing_sm);
    // No UiButton: the generic button dispatch must not see its action a second time.
    parent
        .spawn(Node{link.row}, SwitchAccountLink{}, LoginAction::SwitchAccount, engine::ui::Button{}, Interaction::None,
               BackgroundColor{kTransparent})
        .with_children([&](ChildBuilder& l) {
            l.spawn(Node{link.stack}).with_children([&](ChildBuilder& s) {
                spawn_keyed_text(s, Style{}, key, theme.font_regular, theme.font_size_sm, theme.text_secondary);
                s.spawn(Node{link.underline}, SwitchAccountUnderline{}, BackgroundColor{kTransparent});
            });
        });
}

// `body` is a plain function pointer and cannot carry state; a form is chosen by passing a builder
// such as spawn_code_form. The back buttons become visible whichever body is given.
void rebuild_form_container(engine::Commands& commands, const UiTheme& theme, FormContainers& containers,
                            BackButtons& back_buttons, FormBodyBuilder body) {
    for (auto visibility : back_buttons) *visibility = engine::ui::Visibility::Visible;
    // The container entity survives with its marker and loses just its descendants, so the next
    // rebuild finds it again.
    for (engine::Entity container : containers) {
        // The old form goes first, so the new one is the container's only content.
        commands.entity(container).despawn_descendants().with_children([&](ChildBuilder& c) { body(c, theme); });
    }
}

}  // namespace tovik::ui::login
