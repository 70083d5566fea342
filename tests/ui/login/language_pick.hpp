#pragma once
// Stands for the language picker: a language asked for by the test is set in the update step, as
// a pick would be, which makes it active only after that step (a frame after the resource changed).
#include <optional>

#include "core/locale/plugin.hpp"
#include "engine/app/app.hpp"

namespace tovik::ui::login::testing {

struct LanguagePick {
    std::optional<locale::Language> language;
};
inline void apply_language_pick(engine::ResMut<LanguagePick> pick, engine::ResMut<locale::CurrentLanguage> current) {
    if (!pick.get().language) return;
    current->language = *pick->language;
    pick->language.reset();
}

}  // namespace tovik::ui::login::testing
