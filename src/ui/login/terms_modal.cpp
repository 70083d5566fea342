/*
 * Builds the terms overlay as one entity tree. The styles are filled in first as plain values,
 * then nested with_children calls place them in a root, a card and its three parts: header, body
 * row and footer. Loading, scrolling and presses are not handled here. The pieces carry marker
 * components and a LoginAction by which systems can find them, and their texts start as empty
 * strings paired with a locale::Tr key.
 */
#include "ui/login/terms_modal.hpp"

#include <string>
#include <string_view>

#include "core/locale/plugin.hpp"
#include "ui/components.hpp"
#include "ui/login/resources.hpp"
#include "ui/widgets/overlay.hpp"

namespace tovik::ui::login {

namespace eui = engine::ui;
using eui::Edges;
using eui::Node;
using eui::percent;
using eui::px;
using eui::Style;
using eui::Text;

namespace {

// The action serves twice: it is stored on the button as a component, and it picks the marker.
// TermsCancel gets TermsCancelButton and any other value gets TermsRegisterButton, so a third kind
// of button needs its own branch.
void spawn_footer_button(engine::ChildBuilder& footer, const UiTheme& theme, LoginAction action,
                         std::string_view label_key, eui::Color background) {
    Style s;
    s.height = px(44);
    // Both buttons grow by the same factor. In a footer with 672 px of inner width, the 8 px
    // column gap leaves 664, so each button gets 332.
    s.flex_grow = 1;
    // From a zero basis, so the two buttons are equally wide whatever their labels.
    s.flex_basis = px(0);
    s.align_items = eui::AlignItems::Center;
    s.justify_content = eui::JustifyContent::Center;
    auto button = footer.spawn(Node{s}, action, UiButton{}, eui::Button{}, eui::Interaction::None,
                               eui::BackgroundColor{background}, eui::BorderRadius::all(theme.radius));
    if (action == LoginAction::TermsCancel)
        button.insert(TermsCancelButton{});
    else
        button.insert(TermsRegisterButton{});
    button.with_children([&](engine::ChildBuilder& b) {
        b.spawn(Node{}, Text(std::string(), theme.font_title, theme.font_size_md, theme.text_on_accent),
                locale::Tr{label_key});
    });
}

}  // namespace

// The nested lambdas capture the styles and the theme by reference, so they have to run before
// this function returns. It makes no check of its own for a terms overlay that is already open.
void spawn_terms_modal(engine::Commands& commands, const UiTheme& theme) {
    Style panel = overlay_card_style(720);
    // A fixed height gives the growing body row a definite remainder to fill; the length of the
    // legal texts does not stretch the card.
    panel.height = px(620);
    Style header;
    header.width = percent(100);
    header.padding = Edges{theme.spacing_lg, theme.spacing_lg, theme.spacing_md, theme.spacing_md};
    header.border = Edges{0, 0, 0, 1};
    header.flex_shrink = 0;
    Style body_row;
    body_row.width = percent(100);
    // A flex item's automatic minimum is its content height. Without this zero, long terms would
    // push the row past the card and the footer out of it, because header and footer refuse to
    // shrink.
    body_row.min_height = px(0);
    body_row.padding = Edges{theme.spacing_lg, theme.spacing_sm, theme.spacing_md, theme.spacing_md};
    body_row.flex_grow = 1;
    Style scroll;
    scroll.min_height = px(0);
    scroll.padding.right = theme.spacing_sm;
    scroll.flex_grow = 1;
    scroll.overflow = eui::Overflow{eui::OverflowAxis::Visible, eui::OverflowAxis::Scroll};
    scroll.flex_direction = eui::FlexDirection::Column;
    Style body;
    body.width = percent(100);
    body.row_gap = 6;
    // The body keeps its full text height. If it could shrink, it would be squeezed into the
    // visible area and leave nothing to scroll.
    body.flex_shrink = 0;
    body.flex_direction = eui::FlexDirection::Column;
    Style loading;
    loading.width = percent(100);
    Style slot;
    slot.width = percent(100);
    slot.padding.bottom = theme.spacing_sm;
    // The slot follows the body inside the scroller, so the consent checkbox scrolls with the text
    // and is reached at its end. While empty, it is only as high as its bottom padding.
    slot.flex_shrink = 0;
    Style track;
    track.width = px(8);
    track.height = percent(100);
    track.margin.left = 4;
    track.flex_shrink = 0;
    Style thumb;
    // Absolute inside the track, so top and height alone place the thumb. As spawned it covers the
    // upper 30%: 150 px of a 500 px track.
    thumb.position_type = eui::PositionType::Absolute;
    thumb.top = px(0);
    thumb.width = percent(100);
    thumb.height = percent(30);
    Style footer;
    footer.width = percent(100);
    footer.padding = Edges{theme.spacing_lg, theme.spacing_lg, theme.spacing_md, theme.spacing_md};
    footer.border = Edges{0, 0, 1, 0};
    footer.column_gap = theme.spacing_sm;
    footer.align_items = eui::AlignItems::Center;
    footer.flex_shrink = 0;

    // The order of 100 just reaches kBlockingStackOrder in tab_focus.hpp. With a lower one the
    // overlay would no longer take the keyboard focus from the sign-in form.
    spawn_overlay_root(commands, kTermsModalZ, TermsModal{}).with_children([&](engine::ChildBuilder& root) {
        // surface_raised is slightly translucent (alpha 0.98); the card forces it opaque so that
        // nothing shines through behind the legal text.
        root.spawn(Node{panel}, eui::BackgroundColor{with_alpha(theme.surface_raised, 1.0f)},
                   eui::BorderColor{theme.border}, eui::BorderRadius::all(theme.radius))
            .with_children([&](engine::ChildBuilder& p) {
                p.spawn(Node{header}, eui::BorderColor{theme.border}).with_children([&](engine::ChildBuilder& h) {
                    h.spawn(Node{}, Text(std::string(), theme.font_semibold, theme.font_size_lg + 2, theme.text),
                            locale::Tr{"terms-title"});
                });
                p.spawn(Node{body_row}).with_children([&](engine::ChildBuilder& row) {
                    row.spawn(Node{scroll}, TermsScrollContent{}, eui::ScrollPosition{})
                        .with_children([&](engine::ChildBuilder& s) {
                            // The loading text is an ordinary child of TermsBody, so it shows
                            // until that child is removed.
                            s.spawn(Node{body}, TermsBody{}).with_children([&](engine::ChildBuilder& b) {
                                b.spawn(
                                    Node{loading},
                                    Text(std::string(), theme.font_regular, theme.font_size_md, theme.text_secondary),
                                    locale::Tr{"terms-loading"});
                            });
                            s.spawn(Node{slot}, TermsAcceptSlot{});
                        });
                    // Track and thumb are engine buttons so that they receive presses, but they
                    // have no UiButton or LoginAction. Their markers let the tab walk tell them
                    // from real buttons.
                    row.spawn(Node{track}, TermsScrollbarTrack{}, eui::Button{}, eui::Interaction::None,
                              eui::BackgroundColor{{1, 1, 1, 0.10f}}, eui::BorderRadius::all(3))
                        .with_children([&](engine::ChildBuilder& t) {
                            t.spawn(Node{thumb}, TermsScrollbarThumb{}, ScrollbarThumb{}, eui::Button{},
                                    eui::Interaction::None, eui::BackgroundColor{{1, 1, 1, 0.35f}},
                                    eui::BorderRadius::all(3));
                        });
                });
                p.spawn(Node{footer}, eui::BorderColor{theme.border}).with_children([&](engine::ChildBuilder& f) {
                    spawn_footer_button(f, theme, LoginAction::TermsCancel, "common-cancel", theme.accent);
                    // The disabled look is just a background colour. The button still has its
                    // action and Interaction, so turning down an early press is up to whatever
                    // handles TermsRegister.
                    spawn_footer_button(f, theme, LoginAction::TermsRegister, "terms-register", theme.accent_disabled);
                });
            });
    });
}

}  // namespace tovik::ui::login
