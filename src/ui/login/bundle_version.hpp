#pragma once
// The version chip of each game panel: "v" and the bundle version of the release manifest, the
// development-build text when a locally built client is configured, hidden when neither is known.
#include <optional>
#include <string>

#include "core/locale/plugin.hpp"
#include "core/locale/translate.hpp"
#include "engine/app/system.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ui/node.hpp"
#include "games/library.hpp"

namespace tovik::ui::login::bundle_version {

// Placed by the game panel's builder on the chip and on its text.
struct BundleVersionChip {
    games::GameId game;
};
struct BundleVersionLabel {
    games::GameId game;
};

// What the chip of `game` says; empty hides it.
std::string bundle_version_text(const games::GameLibrary& library, games::GameId game);

// `translation` only wakes the system when the active language changed; what it compares is
// `translation_epoch()` itself.
void update_bundle_version(engine::Res<games::GameLibrary> library, engine::Res<locale::CurrentLanguage> language,
                           engine::Query<engine::Entity, engine::Added<BundleVersionLabel>> added,
                           engine::Query<const BundleVersionLabel, engine::ui::Text> labels,
                           engine::Query<const BundleVersionChip, engine::ui::Node> chips,
                           std::optional<engine::Res<locale::ActiveTranslation>> translation,
                           engine::Local<std::optional<locale::TranslationEpoch>> translated_for);

}  // namespace tovik::ui::login::bundle_version
