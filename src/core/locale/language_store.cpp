/*
 * Adapts the platform's per-user settings store to LanguageStore: reading reduces the stored types
 * to text, number or other, and writing stores the code as text. Whether a text names a known
 * language is not decided here.
 */
#include "core/locale/language_store.hpp"

namespace tovik::core {

SettingsLanguageStore::SettingsLanguageStore() : store_(platform::open_user_settings()) {}

std::optional<locale::LanguageStore::Value> SettingsLanguageStore::get_language() {
    auto got = store_->get(kSettingsKey, kLanguageValue);
    // The read can fail, or succeed without a value; both give none.
    if (!got || !*got) return std::nullopt;
    const platform::SettingsValue& v = **got;
    Value out;
    switch (v.type) {
        case platform::SettingsType::string:
        case platform::SettingsType::expand_string: out.text = std::get<std::string>(v.data); return out;
        case platform::SettingsType::multi_string: {
            for (const auto& part : std::get<std::vector<std::string>>(v.data)) {
                // No line feed is added while the text is still empty, so leading empty parts
                // leave no trace.
                if (!out.text.empty()) out.text += '\n';
                out.text += part;
            }
            return out;
        }
        case platform::SettingsType::dword:
        case platform::SettingsType::qword: out.type = Value::Type::number; return out;
        case platform::SettingsType::binary: out.type = Value::Type::other; return out;
    }
    return std::nullopt;
}

base::Result<void, std::string> SettingsLanguageStore::set_language(std::string_view code) {
    if (auto set = store_->set(kSettingsKey, kLanguageValue, platform::SettingsValue::text(std::string(code))); !set)
        return base::unexpected(set.error().message);
    return {};
}

}  // namespace tovik::core
