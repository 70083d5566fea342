#pragma once
// The localisation plug-in: builds the six bundles into the process-wide table, loads the stored
// language, and keeps the active language, every `Tr` text and the texts' fonts (the Japanese font
// switch) in step with `CurrentLanguage`.
#include "core/locale/catalogues.hpp"
#include "core/locale/language.hpp"
#include "core/locale/translate.hpp"

#include "engine/app/app.hpp"
#include "engine/ui/node.hpp"

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace tovik::locale {

// The player's chosen interface language. The process-wide active language is its copy for
// threads outside the frame systems.
struct CurrentLanguage {
    Language language = Language::En;
    bool operator==(const CurrentLanguage&) const = default;
};

// What `translate` answers in, kept as a resource: changed exactly when the active language or the
// bundle table changed. A system that keeps what it translated takes it so that a language change
// wakes it; `CurrentLanguage` is no substitute, since a language picked in the update step becomes
// active only in the post-update step, a frame after the resource changed.
struct ActiveTranslation {
    TranslationEpoch epoch;
    bool operator==(const ActiveTranslation&) const = default;
};

// Present when no valid language was stored at start (the language picker opens then); removed
// when the player picks one.
struct LanguageFirstRun {};

// Where a chosen language is saved; null saves nothing (tests, tools).
struct LanguageStorage {
    std::shared_ptr<LanguageStore> store;
    void save(Language language) const {
        if (store) save_language(*store, language);
    }
};

// The message key of a text entity that shows a fixed message (a static string).
struct Tr {
    std::string_view key;
};

class LocalePlugin final : public engine::Plugin {
public:
    // The catalogue texts in `Language` order.
    std::array<std::string_view, language_count> catalogues = compiled_catalogues();
    // The per-user store of the chosen language; null: nothing stored, nothing saved.
    std::shared_ptr<LanguageStore> store;

    void build(engine::App& app) override;
};

// Pre-update: copies `CurrentLanguage` into the active language when it changed (or was inserted).
void sync_active_language(engine::Res<CurrentLanguage> current, engine::ResMut<ActiveTranslation> active);

// Post-update: when the language changed, sets the active language first and re-translates every
// `Tr` text; otherwise only texts whose `Tr` was added or changed.
void refresh_translated_texts(engine::Res<CurrentLanguage> current, engine::ResMut<ActiveTranslation> active,
                              engine::Query<const Tr, engine::ui::Text> all_ui_texts,
                              engine::Query<const Tr, engine::ui::Text, engine::Changed<Tr>> changed_ui_texts);

// The language the login server keeps for the account: a known code becomes the current language
// and is stored (also when it is already the current one); an unknown one is logged and ignored.
void apply_account_language(std::string_view code, engine::ResMut<CurrentLanguage>& current,
                            const LanguageStorage& storage);

}  // namespace tovik::locale
