#pragma once
// Switches every text to the Japanese system font while the interface is in Japanese, and back
// to its own font for the other languages.
#include "core/fonts/cjk_font.hpp"
#include "core/locale/plugin.hpp"
#include "engine/app/system.hpp"
#include "engine/ui/assets.hpp"
#include "engine/ui/node.hpp"

namespace tovik {

// Post-update, after the translated texts are refreshed. Texts are visited on a change of
// language, and otherwise only in the frame they appear.
void apply_cjk_font(engine::Commands commands, engine::Res<locale::CurrentLanguage> current,
                    engine::ResMut<CjkFont> cjk, engine::ResMut<engine::ui::Fonts> fonts,
                    engine::Query<engine::Entity, engine::ui::Text, engine::Optional<const LatinFont>> texts,
                    engine::Query<engine::Entity, engine::Added<engine::ui::Text>> added);

}  // namespace tovik
