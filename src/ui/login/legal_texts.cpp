/*
 * Fetches the legal documents on a detached thread and builds the overlay's nodes from them.
 * start_terms_fetch reacts to an opened overlay and leaves a channel receiver and the requested
 * language in TermsLoader; show_legal_texts polls that receiver, moves a good answer into the
 * loader's cache and fills the body from there. The thread gets its settings and the sender in one
 * job and reports back through the channel. TermsBodyFilled marks a body as done, which keeps its
 * text and checkbox from being spawned twice.
 */
#include "ui/login/legal_texts.hpp"

#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "core/locale/plugin.hpp"
#include "engine/log/log.hpp"
#include "engine/ui/node.hpp"
#include "ui/widgets/buttons.hpp"

namespace tovik::ui::login {

namespace eui = engine::ui;
using eui::Node;
using eui::percent;
using eui::px;
using eui::Style;
using eui::Text;

namespace {

Node full_width() {
    Node n;
    n.style.width = percent(100);
    return n;
}

Node spacer(float height) {
    Node n;
    n.style.height = px(height);
    return n;
}

// The whole row carries Button and Interaction, not just the square. The label must stay a direct
// child of the row: animate_terms_accept_flash recolours the texts it finds among the row's
// children, while the tick, one level deeper inside the square, keeps its own colour.
void spawn_accept_checkbox(engine::ChildBuilder& slot, const UiTheme& theme) {
    Style row;
    row.margin.top = theme.spacing_md;
    row.column_gap = theme.spacing_sm;
    row.align_items = eui::AlignItems::Center;
    Style box;
    box.width = px(18);
    box.height = px(18);
    box.border = eui::Edges::all(1);
    box.align_items = eui::AlignItems::Center;
    box.justify_content = eui::JustifyContent::Center;
    slot.spawn(Node{row}, TermsAcceptCheckbox{}, Checkbox{}, CheckboxState{}, eui::Button{}, eui::Interaction::None,
               eui::BackgroundColor{kTransparent})
        .with_children([&](engine::ChildBuilder& r) {
            r.spawn(Node{box}, CheckboxBox{}, eui::BorderColor{theme.border}, eui::BorderRadius::all(4),
                    eui::BackgroundColor{kTransparent})
                .with_children([&](engine::ChildBuilder& b) {
                    b.spawn(Node{}, CheckboxIcon{}, Text(std::string(), theme.font_semibold, 12, theme.text_on_accent));
                });
            r.spawn(Node{}, Text(std::string(), theme.font_regular, theme.font_size_sm, theme.text_secondary),
                    locale::Tr{"terms-accept"});
        });
}

}  // namespace

// Only the letters A to Z change, so "pt-BR" becomes "pt-br". The range test does not depend on
// the C locale, as std::tolower would.
std::string legal_language_code(locale::Language language) {
    std::string code(locale::language_code(language));
    for (char& c : code)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return code;
}

void spawn_legal_sections(engine::ChildBuilder& parent, const UiTheme& theme,
                          const networking::LegalDocument& document) {
    parent.spawn(full_width(), Text(document.title, theme.font_semibold, theme.font_size_lg, theme.text));
    // Local to the call, so the second document's headings start again at 1.
    int number = 0;
    for (const networking::LegalSection& section : document.sections) {
        parent.spawn(spacer(theme.radius_small));
        parent.spawn(full_width(), Text(fmt::format("{}. {}", ++number, section.heading), theme.font_semibold,
                                        theme.font_size_md, theme.text));
        for (const std::string& paragraph : section.paragraphs)
            parent.spawn(full_width(), Text(paragraph, theme.font_regular, theme.font_size_md, theme.text_secondary));
    }
}

void start_terms_fetch(engine::Query<engine::Entity, engine::Added<TermsModal>> opened,
                       engine::ResMut<TermsLoader> loader, engine::Res<core::LauncherConfig> config) {
    // The query matches an overlay that has just appeared, so one that stays open does not start a
    // download on every run.
    if (opened.is_empty()) return;
    const locale::Language language = locale::active_language();
    if (loader.get().holds(language)) return;

    auto [sender, receiver] = engine::channel<networking::LegalTextsResult>();
    // The sender moves into the job and so ends with the thread. A worker that stops without
    // sending is therefore noticed by show_legal_texts instead of being waited for without end.
    networking::LegalTextsJob job{std::move(sender),
                                  networking::legal_base_url(config->api_base_url),
                                  legal_language_code(language),
                                  config->legal_fetch_flag,
                                  networking::NetworkTimings{},
                                  loader->ca_file};
    try {
        std::thread(networking::legal_texts_thread, std::move(job)).detach();
    } catch (const std::system_error& e) {
        engine::log::error("Failed to start the legal-text thread: {}", e.what());
        std::abort();
    }
    // A receiver held before is dropped: its thread's answer finds nobody and is lost.
    loader->receiver = std::move(receiver);
    // Set together with the receiver: show_legal_texts files the answer under this language,
    // because the interface language may have changed by the time it arrives.
    loader->pending_language = language;
}

void show_legal_texts(engine::ThreadPosts, engine::Commands commands, engine::ResMut<TermsLoader> loader,
                      engine::Res<UiTheme> theme,
                      engine::Query<engine::Entity, engine::With<TermsBody>, engine::Without<TermsBodyFilled>> bodies,
                      engine::Query<engine::Entity, engine::With<TermsAcceptSlot>> slots,
                      std::optional<engine::Res<locale::ActiveTranslation>> /*translation*/) {
    // STEP 1: POLL the worker's answer, one receive that never waits.
    bool failed = false;
    if (loader.get().receiver) {
        auto received = loader.get().receiver->try_recv();
        // An empty result means the worker is still busy. Otherwise there are documents, an error
        // text, or a null answer from a thread that ended without sending. In all three cases the
        // receiver is finished with, and the language is copied out before the reset because the
        // cache needs it below.
        if (!received.is_empty()) {
            TermsLoader& l = *loader;
            const std::optional<locale::Language> language = l.pending_language;
            l.receiver.reset();
            l.pending_language.reset();
            networking::LegalTextsResult* answer = received.get();
            if (answer && answer->has_value()) {
                // An answer for a language no longer shown is kept for when it is asked again.
                l.cached = std::move(**answer);
                l.cached_language = language.value_or(locale::active_language());
            } else {
                engine::log::warn("Failed to load legal texts: {}",
                                  answer ? answer->error() : std::string("download thread ended"));
                // Lasts for this run only, so a failure that finds no waiting body is logged and
                // not shown later. The cache keeps the pair it had.
                failed = true;
            }
        }
    }

    // STEP 2: FIND THE WAITING BODY.
    const auto body = bodies.single();
    if (!body) return;

    // STEP 3: A FAILURE in this frame replaces the loading text with the error.
    if (failed) {
        // The mark takes this body out of the query, so the error text stays. Returning from here
        // also leaves the slot empty: no accept box appears without the texts it refers to.
        commands.entity(*body)
            .insert(TermsBodyFilled{})
            .despawn_descendants()
            .with_children([&](engine::ChildBuilder& b) {
                b.spawn(full_width(),
                        Text(std::string(), theme->font_regular, theme->font_size_md, theme->text_secondary),
                        locale::Tr{"terms-error"});
            });
        return;
    }

    // STEP 4: FILL from the cache when it holds the language the player reads now.
    const TermsLoader& l = loader.get();
    if (!l.holds(locale::active_language())) return;
    commands.entity(*body).insert(TermsBodyFilled{}).despawn_descendants().with_children([&](engine::ChildBuilder& b) {
        spawn_legal_sections(b, *theme, l.cached->first);
        b.spawn(spacer(theme->spacing_md));
        spawn_legal_sections(b, *theme, l.cached->second);
        b.spawn(spacer(theme->spacing_md));
        b.spawn(full_width(), Text(std::string(), theme->font_regular, theme->font_size_md, theme->text_secondary),
                locale::Tr{"terms-consent"});
    });
    // Without exactly one slot the texts are still shown, only without a checkbox.
    const auto slot = slots.single();
    if (!slot) return;
    commands.entity(*slot).with_children([&](engine::ChildBuilder& s) { spawn_accept_checkbox(s, *theme); });
}

}  // namespace tovik::ui::login
