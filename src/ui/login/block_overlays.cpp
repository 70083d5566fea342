/*
 * Builds the overlays that tell a player about penalties, an account review or maintenance, and
 * turns penalty codes and dates into readable text. An overlay has a marked root, a bordered panel
 * with a heading, a body and a footer with one dismiss button. Review and maintenance share one
 * template and differ in marker, layer, border, colours and title, while the penalty overlay holds
 * a scrolling list of cards. Nothing is kept here between calls: the texts are handed in or
 * translated on the spot, and the entities are made through the given commands.
 */
#include "ui/login/block_overlays.hpp"

#include <array>
#include <utility>

#include "core/locale/plugin.hpp"
#include "core/locale/translate.hpp"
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

// Codes are compared whole and with their case, so "S" and "Se" are separate entries and their
// order doesn't matter. The empty code has an entry too, so it gets a text instead of counting as
// unknown.
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kCategoryKeys{{
    {"", "penalty-cat-unspecified"},
    {"H", "penalty-cat-hack"},
    {"O", "penalty-cat-offense"},
    {"P", "penalty-cat-prejudice"},
    {"Ra", "penalty-cat-racism"},
    {"X", "penalty-cat-xenophobia"},
    {"Se", "penalty-cat-sexism"},
    {"G", "penalty-cat-fatphobia"},
    {"Re", "penalty-cat-religious"},
    {"S", "penalty-cat-spam"},
    {"N", "penalty-cat-bad-name"},
    {"V", "penalty-cat-forbidden-sale"},
    {"Fa", "penalty-cat-impersonation"},
}};

// Gives one piece more than there are separators, empty ones included: "a--b" split at '-' gives
// "a", "" and "b", and an empty text gives one empty piece. The pieces are views into the caller's
// text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (;;) {
        const std::size_t at = text.find(separator);
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return pieces;
        text.remove_prefix(at + 1);
    }
}

// The overlay's heading band: one title, keyed so that it follows the language.
Style header_style(const UiTheme& theme) {
    Style s;
    s.width = percent(100);
    s.padding = Edges{theme.spacing_lg, theme.spacing_lg, theme.spacing_md, theme.spacing_md};
    s.border = Edges{0, 0, 0, 1};
    // Keeps the heading at its full height when the body needs more room than the panel has.
    s.flex_shrink = 0;
    return s;
}

void spawn_header(engine::ChildBuilder& panel, const UiTheme& theme, std::string_view title_key, eui::Color colour) {
    panel.spawn(Node{header_style(theme)}, eui::BorderColor{theme.border}).with_children([&](engine::ChildBuilder& h) {
        // Spawned with an empty string, as the text comes from the key in locale::Tr. The labels
        // in the cards carry no such key; they are translated once, when the overlay is built.
        h.spawn(Node{}, Text(std::string(), theme.font_semibold, theme.font_size_lg, colour), locale::Tr{title_key});
    });
}

// The bordered panel of a block overlay, as the overlay builder makes cards, with its own size and
// border.
engine::EntityCommands spawn_panel(engine::ChildBuilder& root, const UiTheme& theme, float width,
                                   std::optional<float> height, float border, eui::Color border_colour) {
    Style s = overlay_card_style(width);
    // Without a height the card style's own setting stays. The message overlays use this, while
    // the penalty overlay fixes its height so that its list has to scroll.
    if (height) s.height = px(*height);
    s.border = Edges::all(border);
    return root.spawn(Node{s}, eui::BackgroundColor{theme.surface_raised}, eui::BorderColor{border_colour},
                      eui::BorderRadius::all(theme.radius));
}

// Builds the track beside the list and the thumb inside it. The thumb's place and its 30 percent
// height are starting values, set without looking at the length of the list.
void spawn_scrollbar(engine::ChildBuilder& body) {
    Style track;
    track.width = px(6);
    track.height = percent(100);
    track.margin.left = 4;
    track.flex_shrink = 0;
    Style thumb;
    // Absolute placement takes the thumb out of the track's flow, so its `top` alone decides where
    // it sits.
    thumb.position_type = eui::PositionType::Absolute;
    thumb.top = px(0);
    thumb.width = percent(100);
    thumb.height = percent(30);
    body.spawn(Node{track}, PenaltyScrollbarTrack{}, eui::Button{}, eui::Interaction::None,
               eui::BackgroundColor{{1, 1, 1, 0.10f}}, eui::BorderRadius::all(3))
        .with_children([&](engine::ChildBuilder& t) {
            t.spawn(Node{thumb}, PenaltyScrollbarThumb{}, ScrollbarThumb{}, eui::Button{}, eui::Interaction::None,
                    eui::BackgroundColor{{1, 1, 1, 0.35f}}, eui::BorderRadius::all(3));
        });
}

void spawn_penalty_card(engine::ChildBuilder& list, const UiTheme& theme, const networking::PenaltyDisplay& penalty) {
    Style card;
    card.width = percent(100);
    card.flex_direction = eui::FlexDirection::Column;
    card.row_gap = theme.spacing_sm;
    Style row;
    row.width = percent(100);
    row.column_gap = theme.spacing_lg;
    list.spawn(Node{card}).with_children([&](engine::ChildBuilder& c) {
        c.spawn(Node{row}).with_children([&](engine::ChildBuilder& r) {
            spawn_penalty_item(r, theme, locale::translate("penalty-date"), format_penalty_date(penalty.created_at));
            spawn_penalty_item(r, theme, locale::translate("penalty-expires"), format_penalty_date(penalty.ends_at));
        });
        // A code missing from the table is shown as it came, so a new category still appears on
        // the card: "H" gives the text of penalty-cat-hack, while "Q" would show "Q".
        const auto category = penalty_category_key(penalty.category);
        spawn_penalty_item(c, theme, locale::translate("penalty-type"),
                           category ? locale::translate(*category) : penalty.category);
        // A missing reason gets a placeholder, whereas missing or empty evidence leaves out the
        // whole item.
        spawn_penalty_item(c, theme, locale::translate("penalty-reason"),
                           penalty.reason ? *penalty.reason : locale::translate("penalty-reason-missing"));
        if (penalty.evidence && !penalty.evidence->empty())
            spawn_penalty_item(c, theme, locale::translate("penalty-evidence"), *penalty.evidence);
    });
}

void spawn_separator(engine::ChildBuilder& list, const UiTheme& theme) {
    Style s;
    s.width = percent(100);
    s.height = px(1);
    // The minimum height and the zero shrink keep the line at one pixel when the list holds more
    // than fits; a flex column could otherwise squeeze it away.
    s.min_height = px(1);
    s.margin.top = theme.spacing_md;
    s.margin.bottom = theme.spacing_md;
    s.flex_shrink = 0;
    list.spawn(Node{s}, eui::BackgroundColor{theme.text_muted});
}

// What sets one message overlay apart from another. title_key is only a view, so it has to point
// to text that outlives the building of the overlay; both callers pass literals.
struct MessageOverlay {
    eui::ZIndex z;
    float border;
    eui::Color border_colour;
    std::string_view title_key;
    eui::Color title_colour;
};

// Marker is default-constructed and put on the overlay's root, which tells the kinds of overlay
// apart. The nested lambdas capture by reference and the innermost moves `message` out, so they
// must run once and before this function returns.
template <class Marker>
void spawn_message_modal(engine::Commands& commands, const UiTheme& theme, const MessageOverlay& look,
                         std::string message) {
    Style body;
    body.width = percent(100);
    body.padding = Edges::all(theme.spacing_lg);
    body.row_gap = theme.spacing_md;
    body.flex_direction = eui::FlexDirection::Column;
    spawn_overlay_root(commands, look.z, Marker{}).with_children([&](engine::ChildBuilder& root) {
        spawn_panel(root, theme, 420, std::nullopt, look.border, look.border_colour)
            .with_children([&](engine::ChildBuilder& panel) {
                spawn_header(panel, theme, look.title_key, look.title_colour);
                panel.spawn(Node{body}).with_children([&](engine::ChildBuilder& b) {
                    b.spawn(Node{},
                            Text(std::move(message), theme.font_regular, theme.font_size_md, theme.text_secondary));
                });
                spawn_block_modal_footer(panel, theme, locale::translate("common-ok"));
            });
    });
}

}  // namespace

std::optional<std::string_view> penalty_category_key(std::string_view code) {
    for (const auto& [c, key] : kCategoryKeys)
        if (c == code) return key;
    return std::nullopt;
}

// An empty selector equals neither code and gets the last caption, as does any other value. "Bb"
// is not known here either, which is why show_pending_ban_modal turns it into "Bp" first and so
// gets the apology caption.
std::string_view penalty_ack_key(const std::optional<std::string>& selector) {
    if (selector == "B") return "penalty-ack-disciplined";
    if (selector == "Bp") return "penalty-ack-apology";
    return "penalty-ack-new-person";
}

// Expects a date and a time parted by a space, such as "2024-05-01 08:30", and lets the
// translation order the parts. Text of another shape comes back unchanged: "2024-05-01" has no
// space, and "2024-05-01 08:30:15" gives three time pieces instead of two. The pieces are only
// counted, not checked for being numbers.
std::string format_penalty_date(std::string_view text) {
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos) return std::string(text);
    const auto date = split(text.substr(0, space), '-');
    const auto time = split(text.substr(space + 1), ':');
    if (date.size() != 3 || time.size() != 2) return std::string(text);
    // Passed as texts, so leading zeros stay.
    return locale::translate("penalty-date-format", locale::FluentArgs{{"year", std::string(date[0])},
                                                                       {"month", std::string(date[1])},
                                                                       {"day", std::string(date[2])},
                                                                       {"hour", std::string(time[0])},
                                                                       {"minute", std::string(time[1])}});
}

// Stacks a small label above its value. Both arrive as finished texts, so the caller does the
// translating.
void spawn_penalty_item(engine::ChildBuilder& parent, const UiTheme& theme, std::string label, std::string value) {
    Style item;
    item.width = percent(100);
    item.flex_direction = eui::FlexDirection::Column;
    item.row_gap = theme.radius_small;
    parent.spawn(Node{item}).with_children([&](engine::ChildBuilder& i) {
        i.spawn(Node{}, Text(std::move(label), theme.font_semibold, theme.font_size_sm, theme.text_muted));
        i.spawn(Node{}, Text(std::move(value), theme.font_regular, theme.font_size_md, theme.text));
    });
}

// Shows one card per penalty in the order given. An empty list is allowed and leaves the body
// without cards, with heading and footer as usual. The selector only chooses the caption of the
// dismiss button.
void spawn_penalty_modal(engine::Commands& commands, const UiTheme& theme,
                         const std::vector<networking::PenaltyDisplay>& penalties,
                         const std::optional<std::string>& ack_selector) {
    Style body;
    body.width = percent(100);
    // Flex items normally do not shrink below their content. A minimum of zero, here and on the
    // list, lets both stay within the 520-pixel panel, so a long list scrolls instead of pushing
    // the footer out.
    body.min_height = px(0);
    body.padding = Edges{theme.spacing_lg, theme.spacing_sm, theme.spacing_md, theme.spacing_md};
    body.flex_grow = 1;
    Style list;
    list.min_height = px(0);
    list.padding.right = theme.spacing_sm;
    list.flex_grow = 1;
    list.overflow = eui::Overflow{eui::OverflowAxis::Visible, eui::OverflowAxis::Scroll};
    list.flex_direction = eui::FlexDirection::Column;

    spawn_overlay_root(commands, kPenaltyModalZ, PenaltyModal{}).with_children([&](engine::ChildBuilder& root) {
        spawn_panel(root, theme, 520, 520, 1, theme.border).with_children([&](engine::ChildBuilder& panel) {
            spawn_header(panel, theme, "penalty-title", theme.error);
            panel.spawn(Node{body}).with_children([&](engine::ChildBuilder& b) {
                b.spawn(Node{list}, PenaltyScrollContent{}, eui::ScrollPosition{})
                    .with_children([&](engine::ChildBuilder& l) {
                        bool first = true;
                        for (const auto& penalty : penalties) {
                            // The line goes before each card but the first, so three penalties get
                            // two separators and none trails at the end.
                            if (!first) spawn_separator(l, theme);
                            first = false;
                            spawn_penalty_card(l, theme, penalty);
                        }
                    });
                spawn_scrollbar(b);
            });
            spawn_block_modal_footer(panel, theme, locale::translate(penalty_ack_key(ack_selector)));
        });
    });
}

// Shared by the penalty overlay and the message overlays. The button carries BlockModalDismiss
// whichever overlay it stands in, so the marker alone doesn't tell which one is being closed.
void spawn_block_modal_footer(engine::ChildBuilder& panel, const UiTheme& theme, std::string caption) {
    Style band;
    band.width = percent(100);
    band.padding = Edges{theme.spacing_lg, theme.spacing_lg, theme.spacing_md, theme.spacing_md};
    band.border = Edges{0, 0, 1, 0};
    // As with the heading, the band keeps its height, so a long body can't squeeze the button.
    band.flex_shrink = 0;
    Style button;
    button.width = percent(100);
    button.height = px(40);
    button.align_items = eui::AlignItems::Center;
    button.justify_content = eui::JustifyContent::Center;
    panel.spawn(Node{band}, eui::BorderColor{theme.border}).with_children([&](engine::ChildBuilder& f) {
        f.spawn(Node{button}, BlockModalDismiss{}, UiButton{}, eui::Button{}, eui::Interaction::None,
                eui::BorderRadius::all(theme.radius), eui::BackgroundColor{theme.accent})
            .with_children([&](engine::ChildBuilder& b) {
                b.spawn(Node{}, Text(std::move(caption), theme.font_title, theme.font_size_sm, theme.text_on_accent));
            });
    });
}

void spawn_review_modal(engine::Commands& commands, const UiTheme& theme, std::string message) {
    spawn_message_modal<AccountReviewModal>(
        commands, theme, MessageOverlay{kReviewModalZ, 1, theme.border, "review-title", theme.warning},
        std::move(message));
}

void spawn_maintenance_modal(engine::Commands& commands, const UiTheme& theme, std::string message) {
    spawn_message_modal<MaintenanceLoginModal>(commands, theme,
                                               MessageOverlay{kMaintenanceModalZ, 2, eui::Color{0.7f, 0.3f, 0.1f, 1.0f},
                                                              "maintenance-title", eui::Color{0.9f, 0.5f, 0.1f, 1.0f}},
                                               std::move(message));
}

}  // namespace tovik::ui::login
