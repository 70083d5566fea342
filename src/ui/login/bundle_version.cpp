#include "ui/login/bundle_version.hpp"

#include "core/locale/translate.hpp"
#include "ui/login/span_text.hpp"

namespace tovik::ui::login::bundle_version {

std::string bundle_version_text(const games::GameLibrary& library, games::GameId game) {
    if (library.game_entry(game).dev_client) return locale::translate("game-status-dev-build");
    if (library.bundle_version && !library.bundle_version->empty()) return "v" + *library.bundle_version;
    return std::string();
}

void update_bundle_version(engine::Res<games::GameLibrary> library, engine::Res<locale::CurrentLanguage> language,
                           engine::Query<engine::Entity, engine::Added<BundleVersionLabel>> added,
                           engine::Query<const BundleVersionLabel, engine::ui::Text> labels,
                           engine::Query<const BundleVersionChip, engine::ui::Node> chips,
                           std::optional<engine::Res<locale::ActiveTranslation>> /*translation*/,
                           engine::Local<std::optional<locale::TranslationEpoch>> translated_for) {
    // A language picked during the update step is active only after it: the change of the resource
    // comes a frame before translate answers in it, so the active language is what is followed.
    const locale::TranslationEpoch epoch = locale::translation_epoch();
    if (!library.is_changed() && !language.is_changed() && added.is_empty() && *translated_for == epoch) return;
    *translated_for = epoch;
    for (auto [label, text] : labels) replace_text_if_differs(text, bundle_version_text(*library, label.game));
    for (auto [chip, node] : chips) {
        const auto display =
            bundle_version_text(*library, chip.game).empty() ? engine::ui::Display::None : engine::ui::Display::Flex;
        if (node.get().style.display != display) node->style.display = display;
    }
}

}  // namespace tovik::ui::login::bundle_version
