/*
 * Builds the sidebar's signed-in view from the session and swaps it in for whatever the sidebar
 * held. The swap first settles what the old form left behind, its back button, error and loading
 * flag, then empties each content wrapper and lets the builder fill it again. The panel is a
 * snapshot: nickname and id are copied into text nodes when it is built, so a later change of the
 * session does not reach them from here.
 */
#include "ui/login/account_panel.hpp"

#include <cstdlib>
#include <fmt/format.h>

#include "core/locale/plugin.hpp"
#include "ui/components.hpp"
#include "ui/login/forms.hpp"

namespace tovik::ui::login {
namespace {

namespace eui = engine::ui;
using engine::ChildBuilder;

constexpr float kLineHeight = 1.2f;
constexpr float kLogoBlockHeight = 80.0f;  // the spacer above the logo and the logo itself

// Lifts the panel's content to the middle of the whole sidebar height, not of the part under the
// logo block: the sum of the block's heights, less the link below the panel.
float account_panel_bottom_padding(const UiTheme& theme) {
    // Centring uses the space above the padding, so a padding of p lifts the content by p / 2.
    // With fonts of 14 and 28, spacing_sm 8 and spacing_xl 32, the sum is 16.8 + 8 + 8 + 33.6 + 8
    // + 80 + 1 + 32 - 40 = 147.4, a lift of 73.7. A change to the heights of the logo block or the
    // link has to be repeated here.
    float p = kLineHeight * theme.font_size_sm;
    p += theme.spacing_sm;
    p += theme.spacing_sm;
    p += kLineHeight * theme.font_size_xxl;
    p += theme.spacing_sm;
    p += kLogoBlockHeight;
    p += 1.0f;
    p += theme.spacing_xl;
    p -= 40.0f;
    return p;
}

void spawn_copy_id_button(ChildBuilder& row, const UiTheme& theme, const std::string& id) {
    eui::Node button;
    button.style.width = eui::px(kCopyIdButtonSize);
    button.style.height = eui::px(kCopyIdButtonSize);
    // One outlined sheet of the icon, placed absolutely so that the two can overlap instead of
    // being laid out side by side.
    auto sheet = [](float left, float top) {
        eui::Node n;
        n.style.position_type = eui::PositionType::Absolute;
        n.style.left = eui::px(left);
        n.style.top = eui::px(top);
        n.style.width = eui::px(11.5f);
        n.style.height = eui::px(13.5f);
        n.style.border = eui::Edges::all(1.7f);
        return n;
    };
    row.spawn(std::move(button), CopyIdButton{id}, eui::Button{}, eui::Interaction::None,
              eui::BackgroundColor{kTransparent})
        .with_children([&](ChildBuilder& b) {
            // The sheets lie 4.5 apart both ways and are centred as a pair in the 23-pixel button:
            // across they cover 3.5 to 15 and 8 to 19.5, leaving 3.5 on either side; down they
            // cover 2.5 to 16 and 7 to 20.5, leaving 2.5. Changing kCopyIdButtonSize alone would
            // push them off centre.
            b.spawn(sheet(3.5f, 2.5f), CopyIdIconPiece{}, eui::BorderColor{theme.text_muted},
                    eui::BorderRadius::all(2));
            b.spawn(sheet(8.0f, 7.0f), CopyIdIconPiece{}, eui::BorderColor{theme.text_muted},
                    eui::BorderRadius::all(2));
        });
}

}  // namespace

void build_account_panel(ChildBuilder& wrapper, const UiTheme& theme, const SessionData& session) {
    eui::Node panel;
    panel.style.width = eui::percent(100);
    panel.style.flex_direction = eui::FlexDirection::Column;
    panel.style.flex_grow = 1.0f;
    panel.style.flex_shrink = 1.0f;
    panel.style.row_gap = 4.0f;
    panel.style.align_items = eui::AlignItems::Center;
    panel.style.justify_content = eui::JustifyContent::Center;
    panel.style.padding.bottom = account_panel_bottom_padding(theme);

    wrapper.spawn(std::move(panel), AccountPanel{}).with_children([&](ChildBuilder& p) {
        // The heading starts empty and carries a message key, while the nickname and id are data
        // and are written as they are.
        p.spawn(eui::Node{}, eui::Text("", theme.font_regular, theme.font_size_sm, theme.text_secondary),
                locale::Tr{"account-connected-as"});
        // A missing nickname leaves an empty text node, so the panel keeps the same children.
        p.spawn(eui::Node{},
                eui::Text(session.nickname.value_or(""), theme.font_semibold, theme.font_size_xl, theme.text));
        // Tests for presence, not for the number: an id of 0 still gets its row. The label and the
        // button take the same text, but the "ID " prefix belongs to the label alone.
        if (session.public_id) {
            const std::string id = copy_id::public_id_text(*session.public_id);
            eui::Node row;
            row.style.column_gap = theme.spacing_sm;
            row.style.align_items = eui::AlignItems::Center;
            p.spawn(std::move(row)).with_children([&](ChildBuilder& r) {
                r.spawn(eui::Node{}, eui::Text("ID " + id, theme.font_regular, theme.font_size_md, theme.text_muted));
                spawn_copy_id_button(r, theme, id);
            });
        }
        // The spacer is a child like the others, so the row gap of 4 applies on both sides of it:
        // a spacing_lg of 24 separates the link from the content by 32.
        eui::Node spacer;
        spacer.style.height = eui::px(theme.spacing_lg);
        p.spawn(std::move(spacer));
        spawn_switch_account_link(p, theme, "account-sign-out");
    });
}

void switch_to_account_panel(
    engine::Commands commands, engine::Res<UiTheme> theme, engine::Res<SessionData> session,
    engine::Query<engine::Entity, engine::With<screen::SidebarContentWrapper>> wrappers,
    engine::Query<eui::Node, engine::Optional<eui::Visibility>, engine::With<BackButton>> back_buttons,
    engine::ResMut<LoginFormData> form) {
    // A button is hidden in its style and, where it has one, in its Visibility component. Here and
    // for the form below, values are compared before writing, so those that already match are not
    // written again.
    for (auto [node, visibility] : back_buttons) {
        if (node.get().style.visibility != eui::Visibility::Hidden) node->style.visibility = eui::Visibility::Hidden;
        if (visibility) visibility->set_if_neq(eui::Visibility::Hidden);
    }
    if (form.get().validation_error) form->validation_error.reset();
    if (form.get().loading) form->loading = false;
    for (engine::Entity wrapper : wrappers) {
        // The order in the chain matters: removing the descendants after building would take the
        // new panel away as well.
        commands.entity(wrapper).despawn_descendants().with_children(
            [&](ChildBuilder& b) { build_account_panel(b, *theme, *session); });
    }
}

}  // namespace tovik::ui::login
