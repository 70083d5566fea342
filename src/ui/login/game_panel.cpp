/*
 * Builds the game tabs and the action panel beside them, and keeps the panel in step with the game
 * library, the session and the login state. build_game_panel spawns the tree with empty texts;
 * sync_game_panels then writes the button text, the status line and the progress bar, while the
 * other systems handle tooltip, colours, clicks and visibility on the same nodes. play_refused is
 * the shared verdict that dims the button, shows the tooltip and stops the click, so the three
 * agree. An accepted press ends as a GameActionRequest event; no download or launch is started
 * here.
 */
#include "ui/login/game_panel.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "core/locale/translate.hpp"
#include "engine/ui/text.hpp"
#include "ui/components.hpp"
#include "ui/login/bundle_version.hpp"
#include "ui/login/plugin.hpp"
#include "ui/login/span_text.hpp"

namespace tovik::ui::login {

namespace eui = engine::ui;
using engine::ChildBuilder;
using games::GameStatus;
using games::LauncherUpdateState;
using StatusKind = games::GameStatus::Kind;
using UpdateKind = games::LauncherUpdateState::Kind;

namespace {

// Binary units, 2^20 and 2^30 bytes, although the formatted sizes are labelled MB and GB.
constexpr std::uint64_t kMebibyte = 1'048'576;
constexpr std::uint64_t kGibibyte = 1'073'741'824;

// The edge images stand for 22 x 48 and 29 x 48 units; the stripe sits 5 units beyond the triangle.
constexpr float kTriangleWidth = 22.0f;
constexpr float kStripeWidth = 29.0f;
// The stripe's width plus 5: placed at -34 with a width of 29, it covers 5 to 34 units outside the
// box, while the triangle covers 0 to 22.
constexpr float kStripeReach = 34.0f;

// The action button: its text is a step above the theme's large size, its padding a step beyond the
// tab's.
constexpr float kActionTextStep = 2.0f;
constexpr float kActionPaddingStep = 4.0f;
// Keeps the button from shrinking with a short text, since the wording changes with every stage of
// a download.
constexpr float kActionMinWidth = 210.0f;
constexpr float kVersionChipHeight = 24.0f;

constexpr float kProgressTrackWidth = 280.0f;
constexpr float kProgressTrackHeight = 6.0f;
// Half the track's height of 6, which makes the ends of the bar fully round.
constexpr float kProgressRadius = 3.0f;
// Shared by the tab column and the panel, so the two line up at the bottom.
constexpr float kPanelBottom = 60.0f;
// Given to the tooltip as a global order, so it is stacked against the whole interface and not
// just its siblings.
constexpr std::int32_t kTooltipStackOrder = 10;

constexpr float kChipAlpha = 0.75f;
constexpr float kVersionLabelAlpha = 0.85f;
constexpr float kInactiveTextAlpha = 0.6f;

constexpr std::string_view kAdministratorRole = "Ad";

// One fixed game feeds the texts, the progress and the play checks, while the builders loop over
// all_games. The reference points into `library` and is valid no longer than the entry it refers
// to.
const games::GameEntry& the_game(const games::GameLibrary& library) {
    return library.game_entry(games::GameId::ulmora());
}

// A missing login state counts as signed out, as does any state other than LoggedIn.
bool signed_in(const OptionalLoginState& login) { return login && (*login)->get() == LoginState::LoggedIn; }

const std::optional<std::string>& role_of(const SessionData& session) { return session.status; }

// Ready, under maintenance, and the account is not an administrator ("Ad", exactly): administrators
// may play during maintenance.
bool maintenance_blocks_play(const games::GameEntry& entry, const std::optional<std::string>& role) {
    // The role is optional, and an empty optional compares unequal to the string, so an account
    // without a role is treated as a non-administrator.
    return entry.maintenance && entry.status.kind == StatusKind::Ready && role != kAdministratorRole;
}

// Ready, but the player may not play: not signed in, or kept out by maintenance.
bool play_refused(const games::GameEntry& entry, bool is_signed_in, const std::optional<std::string>& role) {
    // Outside Ready nothing is refused: a signed-out player can still download, install, update or
    // retry.
    return entry.status.kind == StatusKind::Ready && (!is_signed_in || maintenance_blocks_play(entry, role));
}

std::string version_or_empty(const std::optional<games::ManifestRelease>& release) {
    return release ? release->version : std::string();
}

// Used while the game's status is LauncherUpdate; the launcher then has a state of its own, which
// selects the line. A failure shows its stored message as it is.
std::string launcher_status_text(const games::GameLibrary& library) {
    const LauncherUpdateState& update = library.launcher_update;
    switch (update.kind) {
        case UpdateKind::Idle:
            return locale::translate("launcher-update-available",
                                     {{"version", version_or_empty(library.launcher_release)}});
        case UpdateKind::Downloading:
            return locale::translate("game-status-downloading",
                                     {{"percent", static_cast<double>(progress_percent(update.progress))}});
        case UpdateKind::Staged: return locale::translate("launcher-update-restarting");
        case UpdateKind::Failed: return update.message;
    }
    return std::string();
}

// Downloading and Staged share one text, so the button does not change between the end of the
// download and the restart.
std::string_view launcher_action_key(const LauncherUpdateState& update) {
    switch (update.kind) {
        case UpdateKind::Idle: return "game-action-update-launcher";
        case UpdateKind::Downloading:
        case UpdateKind::Staged: return "game-action-updating";
        case UpdateKind::Failed: return "game-action-retry";
    }
    return "game-action-update-launcher";
}

// The progress the bar shows: the game's download, or the launcher's own.
std::optional<float> shown_progress(const games::GameLibrary& library) {
    // The launcher's progress counts just while the game's status is LauncherUpdate, so a stale
    // launcher state cannot bring up the bar in another status. No value means no bar, which is
    // also the case while installing.
    const GameStatus& status = the_game(library).status;
    if (status.kind == StatusKind::Downloading) return status.progress;
    if (status.kind == StatusKind::LauncherUpdate && library.launcher_update.kind == UpdateKind::Downloading)
        return library.launcher_update.progress;
    return std::nullopt;
}

// The colour is stored per span, so all of them have to be set for the text to change as a whole.
void set_text_colour(eui::Text& text, eui::Color colour) {
    for (eui::TextSpan& span : text.paragraph.spans) span.color = colour;
}

// The key of the action button's text.
std::string_view game_action_key(const games::GameLibrary& library, const std::optional<std::string>& role,
                                 bool launch_pending) {
    const games::GameEntry& entry = the_game(library);
    // Tested before the switch because the status is still Ready during maintenance; without this
    // the button would offer to play.
    if (maintenance_blocks_play(entry, role)) return "game-action-maintenance";
    const bool update = entry.is_update;
    switch (entry.status.kind) {
        case StatusKind::Checking: return "game-action-checking";
        // With a manifest error there is something to try again; without one the game simply has
        // no release to offer yet.
        case StatusKind::Unavailable: return library.manifest_error ? "game-action-retry" : "game-action-coming-soon";
        case StatusKind::NotInstalled: return "game-action-download";
        // Downloading, ReadyToInstall and Installing read as one "updating" step when the game is
        // being updated; a first installation names each stage.
        case StatusKind::Downloading: return update ? "game-action-updating" : "game-action-downloading";
        case StatusKind::ReadyToInstall: return update ? "game-action-updating" : "game-action-install";
        case StatusKind::Installing: return update ? "game-action-updating" : "game-action-installing";
        // A pending launch alters the text in Ready alone; in any other status the flag is
        // ignored.
        case StatusKind::Ready: return launch_pending ? "game-action-opening" : "game-action-play";
        case StatusKind::UpdateAvailable: return "game-action-update";
        case StatusKind::Running: return "game-action-running";
        case StatusKind::Failed: return "game-action-retry";
        case StatusKind::LauncherUpdate: return launcher_action_key(library.launcher_update);
    }
    return "game-action-checking";
}

// --- the tree ---------------------------------------------------------------------------------

eui::Style absolute_edge_piece(float width) {
    // Top and bottom at 0 stretch the piece to the full height of its box, whatever that is. The
    // caller still has to set left or right.
    eui::Style s;
    s.position_type = eui::PositionType::Absolute;
    s.top = eui::px(0);
    s.bottom = eui::px(0);
    s.width = eui::px(width);
    return s;
}

// The triangle and the stripe beyond a box's right edge (the tab) or, mirrored, its left one (the
// action button).
void spawn_edge_pieces(ChildBuilder& box, const engine::ui::ImageHandle& triangle,
                       const engine::ui::ImageHandle& stripe, eui::Color tint, bool on_the_left) {
    // A negative offset equal to the triangle's own width puts it just outside the box, touching
    // its edge. Both pieces are absolutely positioned, so they add nothing to the box's size.
    eui::Style fill = absolute_edge_piece(kTriangleWidth);
    eui::Style edge = absolute_edge_piece(kStripeWidth);
    (on_the_left ? fill.left : fill.right) = eui::px(-kTriangleWidth);
    (on_the_left ? edge.left : edge.right) = eui::px(-kStripeReach);
    // handle_game_action_hover finds both pieces of the button by TabDiagonalPiece, so they need
    // that marker to change colour with the button.
    box.spawn(eui::Node{fill}, screen::TabDiagonalPiece{0}, eui::UiImage{triangle, tint, on_the_left});
    box.spawn(eui::Node{edge}, screen::TabDiagonalPiece{1}, eui::UiImage{stripe, tint, on_the_left});
}

void build_tab_column(ChildBuilder& parent, const UiTheme& theme, const engine::ui::ImageHandle& triangle,
                      const engine::ui::ImageHandle& stripe) {
    eui::Style column;
    column.position_type = eui::PositionType::Absolute;
    column.left = eui::px(0);
    column.bottom = eui::px(kPanelBottom);
    column.flex_direction = eui::FlexDirection::Column;
    column.align_items = eui::AlignItems::FlexStart;
    column.row_gap = theme.radius_small;

    eui::Style tab;
    tab.padding = eui::Edges{theme.spacing_xl, theme.spacing_xl, theme.spacing_md, theme.spacing_md};
    tab.justify_content = eui::JustifyContent::Center;
    tab.align_items = eui::AlignItems::Center;

    parent.spawn(eui::Node{column}).with_children([&](ChildBuilder& tabs) {
        for (games::GameId game : games::all_games) {
            // The game id is a component of the tab entity, so a system that handles a press can
            // read from it which game the tab stands for.
            tabs.spawn(eui::Node{tab}, game, screen::BackgroundTabButton{}, UiButton{}, eui::Button{},
                       eui::Interaction::None, eui::BackgroundColor{theme.accent})
                .with_children([&](ChildBuilder& t) {
                    t.spawn(eui::Node{}, eui::Text(std::string(games::GameId::display_name), theme.font_semibold,
                                                   theme.font_size_lg, theme.text_on_accent));
                    // The pieces take the same accent as the tab's background, so box and triangle
                    // read as one shape.
                    spawn_edge_pieces(t, triangle, stripe, theme.accent, false);
                });
        }
    });
}

void build_version_chip(ChildBuilder& button, const UiTheme& theme, const engine::ui::ImageHandle& triangle,
                        const engine::ui::ImageHandle& stripe, games::GameId game) {
    // The chip repeats the button's slanted edge at its own height: the button's nominal height is
    // its text's line plus its padding.
    const float button_height = (theme.font_size_lg + kActionTextStep) * eui::kLineHeightFactor +
                                2.0f * (theme.spacing_md + kActionPaddingStep);
    // Scaling the edge pieces by this ratio keeps the slant's angle. If the button came out 48
    // units high, k would be 24 / 48 = 0.5, the triangle 11 wide and the stripe 14.5 wide at an
    // offset of -17.
    const float k = kVersionChipHeight / button_height;

    eui::Style chip;
    // Starts out of the layout, so no empty bar shows under the button while the label has no
    // text.
    chip.display = eui::Display::None;
    chip.position_type = eui::PositionType::Absolute;
    chip.right = eui::px(0);
    // 100 percent of the button's height from its top hangs the chip below the button; being
    // absolute, it does not make the button or the panel taller.
    chip.top = eui::percent(100);
    chip.height = eui::px(kVersionChipHeight);
    chip.margin.top = theme.radius_small;
    chip.padding.left = theme.spacing_md;
    chip.padding.right = theme.spacing_md;
    chip.align_items = eui::AlignItems::Center;

    const eui::Color tint = with_alpha(theme.surface, kChipAlpha);
    // Built by hand and not through spawn_edge_pieces, which uses the full widths and adds the
    // TabDiagonalPiece marker. These pieces keep the chip's tint and must not take part in the
    // button's hover colours.
    eui::Style fill = absolute_edge_piece(kTriangleWidth * k);
    fill.left = eui::px(-kTriangleWidth * k);
    eui::Style edge = absolute_edge_piece(kStripeWidth * k);
    edge.left = eui::px(-kStripeReach * k);

    eui::Text label("", theme.font_semibold, theme.font_size_sm, with_alpha(theme.text_secondary, kVersionLabelAlpha));
    label.paragraph.justify = eui::JustifyText::Left;
    // Without wrapping the label stays on one line, which the chip's fixed height requires.
    label.paragraph.linebreak = eui::LineBreak::NoWrap;

    button
        .spawn(eui::Node{chip}, bundle_version::BundleVersionChip{game}, eui::BackgroundColor{tint}, eui::PassThrough{})
        .with_children([&](ChildBuilder& c) {
            c.spawn(eui::Node{fill}, eui::UiImage{triangle, tint, true}, eui::PassThrough{});
            c.spawn(eui::Node{edge}, eui::UiImage{stripe, tint, true}, eui::PassThrough{});
            c.spawn(eui::Node{}, std::move(label), bundle_version::BundleVersionLabel{game}, eui::PassThrough{});
        });
}

void build_action_tooltip(ChildBuilder& button, const UiTheme& theme) {
    eui::Style tooltip;
    tooltip.position_type = eui::PositionType::Absolute;
    tooltip.right = eui::px(theme.spacing_xl);
    // Measured from the button's bottom edge, so the tooltip stands above the button and clear of
    // the version chip below it.
    tooltip.bottom = eui::percent(100);
    tooltip.margin.bottom = theme.spacing_sm;
    tooltip.padding = eui::Edges{12, 12, 8, 8};
    tooltip.z_index = eui::ZIndex{eui::ZIndex::Kind::Global, kTooltipStackOrder};

    eui::Text text("", theme.font_regular, theme.font_size_sm, theme.text);
    text.paragraph.justify = eui::JustifyText::Left;
    text.paragraph.linebreak = eui::LineBreak::NoWrap;

    // Hidden and not Display::None, because update_game_action_tooltip switches it through
    // Visibility.
    button
        .spawn(eui::Node{tooltip}, GameActionTooltip{}, eui::Visibility::Hidden,
               eui::BackgroundColor{theme.surface_raised}, eui::BorderRadius::all(theme.radius_small))
        .with_children([&](ChildBuilder& t) {
            // A starting key only: update_game_action_tooltip replaces it when maintenance is the
            // reason.
            t.spawn(eui::Node{}, GameActionTooltipText{}, std::move(text), locale::Tr{"game-login-required"});
        });
}

void build_panel(ChildBuilder& parent, const UiTheme& theme, const engine::ui::ImageHandle& triangle,
                 const engine::ui::ImageHandle& stripe, const games::GameLibrary& library) {
    eui::Style panel;
    panel.position_type = eui::PositionType::Absolute;
    // The panel touches the right edge so that the button can run up to it; the status chip and
    // the track are moved inwards by their own right margins.
    panel.right = eui::px(0);
    panel.bottom = eui::px(kPanelBottom);
    panel.flex_direction = eui::FlexDirection::Column;
    panel.align_items = eui::AlignItems::End;
    panel.row_gap = theme.spacing_sm;

    eui::Style chip;
    chip.margin.right = theme.spacing_xl;
    chip.padding = eui::Edges{theme.spacing_md, theme.spacing_md, theme.radius_small, theme.radius_small};

    eui::Style track;
    track.width = eui::px(kProgressTrackWidth);
    track.height = eui::px(kProgressTrackHeight);
    track.margin.right = theme.spacing_xl;
    eui::Style fill;
    // The fill is a percentage of the track, so sync_game_panels can write the progress without
    // knowing the track's width in pixels.
    fill.width = eui::percent(0);
    fill.height = eui::percent(100);

    eui::Style button;
    button.min_width = eui::px(kActionMinWidth);
    button.padding = eui::Edges{theme.spacing_xl + kActionPaddingStep, theme.spacing_xl + kActionPaddingStep,
                                theme.spacing_md + kActionPaddingStep, theme.spacing_md + kActionPaddingStep};
    button.justify_content = eui::JustifyContent::Center;
    button.align_items = eui::AlignItems::Center;

    for (games::GameId game : games::all_games) {
        // Only the first state of the track. sync_game_panels decides again with shown_progress,
        // which also covers the launcher's own download.
        const bool downloading = library.game_entry(game).status.kind == StatusKind::Downloading;
        parent.spawn(eui::Node{panel}, GamePanel{}, eui::Visibility::Inherited).with_children([&](ChildBuilder& p) {
            p.spawn(eui::Node{chip}, GameStatusChip{}, eui::Visibility::Inherited,
                    eui::BackgroundColor{with_alpha(theme.surface, kChipAlpha)}, eui::BorderRadius::all(theme.radius))
                .with_children([&](ChildBuilder& c) {
                    c.spawn(eui::Node{}, GameStatusText{},
                            eui::Text("", theme.font_regular, theme.font_size_sm, theme.text));
                });
            p.spawn(eui::Node{track}, GameProgressTrack{},
                    downloading ? eui::Visibility::Inherited : eui::Visibility::Hidden,
                    eui::BackgroundColor{theme.surface_raised}, eui::BorderRadius::all(kProgressRadius))
                .with_children([&](ChildBuilder& t) {
                    t.spawn(eui::Node{fill}, GameProgressFill{}, eui::BackgroundColor{theme.accent},
                            eui::BorderRadius::all(kProgressRadius));
                });
            p.spawn(eui::Node{button}, GameActionButton{}, UiButton{}, eui::Button{}, eui::Interaction::None,
                    eui::Visibility::Inherited, eui::BackgroundColor{theme.accent})
                .with_children([&](ChildBuilder& b) {
                    // The text and the edge pieces have to stay direct children of the button:
                    // handle_game_action_hover walks one level of children and would not reach
                    // them inside a wrapper node.
                    b.spawn(
                        eui::Node{}, GameActionText{},
                        eui::Text("", theme.font_semibold, theme.font_size_lg + kActionTextStep, theme.text_on_accent));
                    spawn_edge_pieces(b, triangle, stripe, theme.accent, true);
                    build_version_chip(b, theme, triangle, stripe, game);
                    build_action_tooltip(b, theme);
                });
        });
    }
}

}  // namespace

// Both halves are absolutely positioned children of `parent`, so that node sets the edges they are
// placed against.
void build_game_panel(ChildBuilder& parent, const UiTheme& theme, const engine::ui::ImageHandle& triangle,
                      const engine::ui::ImageHandle& stripe, const games::GameLibrary& library) {
    build_tab_column(parent, theme, triangle, stripe);
    build_panel(parent, theme, triangle, stripe, library);
}

std::string format_package_size(std::uint64_t bytes) {
    if (bytes < kGibibyte) {
        // The floor of 1 keeps a tiny package from showing as 0 MB. Just below one gibibyte the
        // result is "1024 MB", since the unit is picked from the byte count before rounding.
        const double megabytes = std::max(1.0, static_cast<double>(bytes) / static_cast<double>(kMebibyte));
        // std::round takes halves away from zero, where the format alone would take them to the
        // even digit: 6,815,744 bytes are 6.5 units and give "7 MB", not "6 MB".
        return fmt::format("{:.0f} MB", std::round(megabytes));
    }
    const double gigabytes = static_cast<double>(bytes) / static_cast<double>(kGibibyte);
    // Rounded to tenths first for the same reason: 1,342,177,280 bytes are 1.25 units, 12.5 rounds
    // to 13, and the text is "1.3 GB".
    return fmt::format("{:.1f} GB", std::round(gigabytes * 10.0) / 10.0);
}

// Rounds to the nearest whole number, so 0.456 gives 46 and 0.996 already gives 100 before the
// download has ended. Values are not clamped to the 0 to 1 range.
long progress_percent(float fraction) { return std::lround(static_cast<double>(fraction) * 100.0); }

// An empty result is meaningful: sync_game_panels then takes the whole status chip out of the
// layout. Worker and failure messages are returned as they are, everything else is translated in
// the current language.
std::string game_status_text(const games::GameLibrary& library) {
    const games::GameEntry& entry = the_game(library);
    switch (entry.status.kind) {
        case StatusKind::Checking: return locale::translate("game-status-checking");
        case StatusKind::Unavailable:
            // A worker's text arrives translated already.
            if (library.manifest_error) return *library.manifest_error;
            return locale::translate("game-status-unavailable");
        case StatusKind::NotInstalled:
            // Without a release there is neither a version nor a size to name.
            if (!entry.release) return std::string();
            if (entry.release->size > 0)
                return locale::translate(
                    "game-status-version-size",
                    {{"version", entry.release->version}, {"size", format_package_size(entry.release->size)}});
            // A size of 0 means it is not known, so the line leaves it out and does not claim "1
            // MB".
            return locale::translate("game-status-version", {{"version", entry.release->version}});
        case StatusKind::Downloading:
            return locale::translate("game-status-downloading",
                                     {{"percent", static_cast<double>(progress_percent(entry.status.progress))}});
        case StatusKind::ReadyToInstall: return locale::translate("game-status-ready-to-install");
        case StatusKind::Installing: return locale::translate("game-status-installing");
        case StatusKind::Ready:
            // A local build says so on the version chip; the line stays empty.
            if (entry.dev_client || !entry.installed) return std::string();
            return locale::translate("game-status-installed", {{"version", entry.installed->version}});
        case StatusKind::UpdateAvailable:
            // Either version may be absent and is then passed as an empty string, so the
            // translation still receives both of its arguments.
            return locale::translate("game-status-update-available",
                                     {{"remote", version_or_empty(entry.release)},
                                      {"installed", entry.installed ? entry.installed->version : std::string()}});
        case StatusKind::Running: return locale::translate("game-status-running");
        case StatusKind::Failed: return entry.status.message;
        case StatusKind::LauncherUpdate: return launcher_status_text(library);
    }
    return std::string();
}

// The two translated texts are cached in `texts` and made again when something they depend on
// changes; the nodes are then compared with the cache. The Without filters keep the two Text
// queries, and likewise the two Node queries, from matching the same entity. The unnamed
// translation parameter gives the system a reason to run when the language changes; the comparison
// itself uses the epoch.
void sync_game_panels(
    engine::Res<games::GameLibrary> library, engine::Res<SessionData> session,
    std::optional<engine::Res<games::PendingLaunch>> pending,
    engine::Query<eui::Text, engine::With<GameActionText>, engine::Without<GameStatusText>> action_texts,
    engine::Query<eui::Text, engine::With<GameStatusText>, engine::Without<GameActionText>> status_texts,
    engine::Query<eui::Node, engine::With<GameStatusChip>, engine::Without<GameProgressFill>> chips,
    engine::Query<eui::Visibility, engine::With<GameProgressTrack>> tracks,
    engine::Query<eui::Node, engine::With<GameProgressFill>, engine::Without<GameStatusChip>> fills,
    std::optional<engine::Res<locale::ActiveTranslation>> /*translation*/, engine::Local<GamePanelTexts> texts) {
    const locale::TranslationEpoch epoch = locale::translation_epoch();
    // Presence of the pending launch is compared by hand, because the resource appearing or
    // vanishing is not a change of the library or the session. `made` forces the first run through
    // even when nothing else has changed.
    const bool remade = !texts->made || library.is_changed() || session.is_changed() ||
                        texts->pending != pending.has_value() || texts->epoch != epoch;
    if (remade) {
        texts->action = locale::translate(game_action_key(*library, role_of(*session), pending.has_value()));
        texts->status = game_status_text(*library);
        // The cache records exactly the inputs tested above; a new input to either text needs an
        // entry in both places, or the old wording stays.
        texts->made = true;
        texts->pending = pending.has_value();
        texts->epoch = epoch;
    }
    // Everything below follows the texts and the library (whose change remakes them): with the
    // panel's pieces untouched as well, they still show what the last run wrote.
    if (!remade && !action_texts.changed() && !status_texts.changed() && !chips.changed() && !tracks.changed() &&
        !fills.changed())
        return;
    // Nodes are written here and below just where the value differs. The early return tests
    // changed() on these same queries, so writing equal values each time would defeat it.
    for (auto text : action_texts) replace_text_if_differs(text, texts->action);

    const std::string& status = texts->status;
    for (auto text : status_texts) replace_text_if_differs(text, status);

    // Display::None also closes the chip's gap in the column. It is separate from the chip's
    // Visibility, which hide_blocked_game_panel owns, so neither system undoes the other.
    const eui::Display chip_display = status.empty() ? eui::Display::None : eui::Display::Flex;
    for (auto node : chips)
        if (node.get().style.display != chip_display) node->style.display = chip_display;

    const std::optional<float> progress = shown_progress(*library);
    const eui::Visibility track = progress ? eui::Visibility::Inherited : eui::Visibility::Hidden;
    for (auto visibility : tracks) visibility.set_if_neq(track);

    // A fraction of 0.25 becomes a width of 25 percent. Without progress the width goes back to 0,
    // so the next download does not start with the old bar.
    const eui::Val width = eui::percent(progress.value_or(0.0f) * 100.0f);
    for (auto node : fills)
        if (node.get().style.width != width) node->style.width = width;
}

void update_game_action_tooltip(engine::Query<const eui::Interaction, engine::With<GameActionButton>> buttons,
                                engine::Res<games::GameLibrary> library, OptionalLoginState login,
                                engine::Res<SessionData> session,
                                engine::Query<eui::Visibility, engine::With<GameActionTooltip>> tooltips,
                                engine::Query<locale::Tr, engine::With<GameActionTooltipText>> tooltip_texts) {
    const games::GameEntry& entry = the_game(*library);
    const bool maintenance = maintenance_blocks_play(entry, role_of(*session));
    // Maintenance takes precedence over signing in: a signed-out player would be kept out after
    // signing in too, so asking for a login would mislead.
    const std::string_view key = maintenance ? "game-action-maintenance-tooltip" : "game-login-required";
    // Updated even while the tooltip is hidden, so it has the right reason by the time it appears.
    for (auto tr : tooltip_texts)
        if (tr.get().key != key) tr->key = key;

    bool pointed_at = false;
    // Pressed counts as pointing too, so the tooltip does not vanish while the refused button is
    // held down.
    for (const eui::Interaction& interaction : buttons)
        if (interaction != eui::Interaction::None) {
            pointed_at = true;
            break;
        }
    const bool shown = pointed_at && play_refused(entry, signed_in(login), role_of(*session));
    const eui::Visibility visibility = shown ? eui::Visibility::Inherited : eui::Visibility::Hidden;
    for (auto v : tooltips) v.set_if_neq(visibility);
}

void handle_game_action_hover(
    engine::Res<games::GameLibrary> library, OptionalLoginState login, engine::Res<SessionData> session,
    engine::Res<UiTheme> theme,
    engine::Query<const eui::Interaction, eui::BackgroundColor, const engine::Children, engine::With<GameActionButton>>
        buttons,
    engine::Query<eui::UiImage, engine::With<screen::TabDiagonalPiece>> pieces,
    engine::Query<eui::Text, engine::With<GameActionText>> texts) {
    const bool inactive = play_refused(the_game(*library), signed_in(login), role_of(*session));
    for (auto [interaction, background, children] : buttons) {
        // The inactive colours are the starting values, and the interaction is looked at only when
        // play is allowed; a refused button therefore shows no hover or press effect.
        eui::Color fill = theme->accent_disabled;
        eui::Color text_colour = with_alpha(theme->text_on_accent, kInactiveTextAlpha);
        if (!inactive) {
            text_colour = theme->text_on_accent;
            switch (interaction) {
                case eui::Interaction::None: fill = theme->accent; break;
                case eui::Interaction::Hovered: fill = theme->accent_hover; break;
                case eui::Interaction::Pressed: fill = theme->accent_pressed; break;
            }
        }
        // The background serves as the record of what was last applied. The text colour is written
        // only along with a new fill, so this relies on accent_disabled being different from the
        // three active accents.
        if (background.get().color == fill) continue;
        background->color = fill;
        for (engine::Entity child : children) {
            // A lookup on a child without the component yields nothing, so the tooltip and the
            // version chip are passed over.
            if (auto piece = pieces.get(child)) (*piece)->tint = fill;
            if (auto text = texts.get(child)) set_text_colour(**text, text_colour);
        }
    }
}

// The Changed filter means a button held down is seen when the press begins and not in every
// frame, so one press sends one request.
void handle_game_action_clicks(
    engine::Query<const eui::Interaction, engine::With<GameActionButton>, engine::Changed<eui::Interaction>> buttons,
    engine::Res<games::GameLibrary> library, OptionalLoginState login, engine::Res<SessionData> session,
    std::optional<engine::Res<screen::ActiveGameTab>> active, engine::EventWriter<games::GameActionRequest> requests) {
    // Without an active game tab there is no game to act on, so presses are dropped.
    if (!active) return;
    const games::GameEntry& entry = the_game(*library);
    for (const eui::Interaction& interaction : buttons) {
        if (interaction != eui::Interaction::Pressed) continue;
        // Checked again at the click, because the dimmed colour and the hidden button are mere
        // appearance and do not stop an Interaction from arriving.
        if (play_refused(entry, signed_in(login), role_of(*session)) || session->blocked) continue;
        // The request does not say what the button read at the time, so its receiver has to go by
        // the game's status.
        requests.send(games::GameActionRequest{});
    }
}

void hide_blocked_game_panel(
    engine::Res<SessionData> session, engine::Res<screen::ActiveGameTab> /*active*/,
    engine::Query<eui::Visibility, engine::Or<engine::With<GameActionButton>, engine::With<GameStatusChip>>> targets) {
    // Inherited and not Visible, so that a hidden ancestor still hides the button and the chip
    // after the block is lifted.
    const eui::Visibility wanted = session->blocked ? eui::Visibility::Hidden : eui::Visibility::Inherited;
    for (auto visibility : targets) visibility.set_if_neq(wanted);
}

void add_game_panel_systems(engine::App& app) {
    // The systems are set to run when their inputs change, so a parameter is also a reason to
    // wake, even where its value is unused. Removing one, such as the active tab in
    // hide_blocked_game_panel, would leave new nodes or a new state unnoticed.
    app.add_systems(engine::Update,
                    engine::systems(engine::system(sync_game_panels).when_inputs_change(),
                                    engine::system(update_game_action_tooltip).when_inputs_change(),
                                    engine::system(handle_game_action_hover).when_inputs_change(),
                                    engine::system(handle_game_action_clicks).when_inputs_change(),
                                    engine::system(hide_blocked_game_panel).when_inputs_change())
                        .in_set(LoginSystems::SignInFlow));
}

}  // namespace tovik::ui::login
