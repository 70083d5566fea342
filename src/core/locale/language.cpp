/*
 * Maps the interface languages to their codes and native names, holds the active one in an atomic,
 * and reads or writes the saved choice through a LanguageStore. Loading and saving do not touch
 * the active language, so a loaded choice takes effect through a separate set_active_language
 * call.
 */
#include "core/locale/language.hpp"

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "engine/log/log.hpp"

#include <atomic>

namespace tovik::locale {
namespace {

// Indexed through index_of, so both tables must follow the order of the enum; at throws for a
// value outside it.
constexpr std::array<std::string_view, language_count> codes{"en", "pt-BR", "es", "fr", "nl", "ja"};
constexpr std::array<std::string_view, language_count> native_names{
    "English", "Portugu\u00eas (Brasil)", "Espa\u00f1ol", "Fran\u00e7ais", "Nederlands", "\u65e5\u672c\u8a9e"};

std::atomic<std::uint8_t> g_active{static_cast<std::uint8_t>(Language::En)};

}  // namespace

std::string_view language_code(Language language) { return codes.at(index_of(language)); }
std::string_view native_name(Language language) { return native_names.at(index_of(language)); }

std::optional<Language> parse_language_code(std::string_view text) {
    text = base::utf8::trim_white_space(text);
    for (auto language : all_languages) {
        if (base::iequals_ascii(language_code(language), text)) return language;
    }
    return std::nullopt;
}

// Relaxed order is enough, as the value stands alone and no other data is published with it.
Language active_language() { return static_cast<Language>(g_active.load(std::memory_order_relaxed)); }

void set_active_language(Language language) {
    g_active.store(static_cast<std::uint8_t>(language), std::memory_order_relaxed);
}

std::optional<Language> load_language(LanguageStore& store) {
    auto value = store.get_language();
    if (!value || value->type != LanguageStore::Value::Type::text) return std::nullopt;
    auto text = base::utf8::trim_white_space(value->text);
    if (text.empty()) return std::nullopt;
    return parse_language_code(text);
}

void save_language(LanguageStore& store, Language language) {
    if (auto saved = store.set_language(language_code(language)); !saved)
        engine::log::warn("Failed to save language: {}", saved.error());
}

}  // namespace tovik::locale
