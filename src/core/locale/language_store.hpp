#pragma once
// The stored interface language kept in the per-user settings store, under the key
// "Software\Tovik", value "Language" (a text holding the language's code).
#include "core/locale/language.hpp"
#include "platform/settings_store.hpp"

#include <memory>

namespace tovik::core {

inline constexpr const char* kSettingsKey = "Software\\Tovik";
inline constexpr const char* kLanguageValue = "Language";

class SettingsLanguageStore final : public locale::LanguageStore {
public:
    explicit SettingsLanguageStore(std::unique_ptr<platform::SettingsStore> store) : store_(std::move(store)) {}
    // The current user's store.
    SettingsLanguageStore();

    std::optional<Value> get_language() override;
    [[nodiscard]] base::Result<void, std::string> set_language(std::string_view code) override;

private:
    std::unique_ptr<platform::SettingsStore> store_;
};

}  // namespace tovik::core
