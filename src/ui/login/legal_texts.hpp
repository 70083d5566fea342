#pragma once
// The legal texts of the terms overlay: the terms of use and the privacy policy, downloaded on a
// worker thread in the interface language when an overlay opens, kept for the next overlay in the
// same language, and shown in the overlay's body with the consent text and the accept checkbox.
#include <optional>
#include <string>
#include <utility>

#include "core/locale/language.hpp"
#include "core/locale/plugin.hpp"
#include "core/config/resources.hpp"
#include "engine/app/channel.hpp"
#include "engine/app/system.hpp"
#include "engine/app/thread_posts.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/query.hpp"
#include "networking/legal.hpp"
#include "ui/login/resources.hpp"
#include "ui/theme.hpp"

namespace tovik::ui::login {

// TermsLoader (ui/login/resources.hpp) holds the download in flight and the last good pair of
// documents.

// The language code as the service takes it: ASCII lower case ("pt-br").
std::string legal_language_code(locale::Language language);

// One document: its title, then each section as a spacer, "n. heading" and its paragraphs.
void spawn_legal_sections(engine::ChildBuilder& parent, const UiTheme& theme,
                          const networking::LegalDocument& document);

// Starts the download when an overlay opened and the cache does not hold the interface language.
void start_terms_fetch(engine::Query<engine::Entity, engine::Added<TermsModal>> opened,
                       engine::ResMut<TermsLoader> loader, engine::Res<core::LauncherConfig> config);

// Takes the worker's answer, and fills a waiting body from the cache when it holds the interface
// language (even while a download for another language runs), or with the error text in the frame
// a download failed. The answer (or the worker's end) is a post that wakes it; the active
// language, which decides whether the cache may fill the body, is followed through
// ActiveTranslation.
void show_legal_texts(engine::ThreadPosts, engine::Commands commands, engine::ResMut<TermsLoader> loader,
                      engine::Res<UiTheme> theme,
                      engine::Query<engine::Entity, engine::With<TermsBody>, engine::Without<TermsBodyFilled>> bodies,
                      engine::Query<engine::Entity, engine::With<TermsAcceptSlot>> slots,
                      std::optional<engine::Res<locale::ActiveTranslation>> translation);

}  // namespace tovik::ui::login
