#pragma once
// Translation: the six bundles of the process and `translate` over them.
//
// The bundle table is installed once, before any system runs, and only read afterwards, so any
// thread may translate at any time without a lock. `translate` follows the active language, then
// English, then gives the key itself.
#include "core/locale/format.hpp"
#include "core/locale/language.hpp"

#include <array>
#include <string>
#include <string_view>

namespace tovik::locale {

using BundleTable = std::array<Bundle, language_count>;

// The bundle of one language from its catalogue text. A catalogue with syntax errors logs
// "Invalid <code>.ftl: …" and keeps its valid messages; a key defined twice logs
// "Duplicated keys in <code>.ftl: …" and keeps its first definition.
Bundle build_bundles(Language language, std::string_view catalogue);

// The six bundles built from catalogues given in `Language` order.
BundleTable build_bundle_table(const std::array<std::string_view, language_count>& catalogues);

// Sets the process-wide table. Only the first call takes effect; later tables are dropped and
// false is returned.
[[nodiscard]] bool install_bundles(BundleTable table);
bool bundles_installed();

// Everything `translate` answers from besides its key and arguments. A system that keeps what it
// translated translates again only once this differs from what it had then.
struct TranslationEpoch {
    Language language = Language::En;
    bool installed = false;
    bool operator==(const TranslationEpoch&) const = default;
};
inline TranslationEpoch translation_epoch() { return TranslationEpoch{active_language(), bundles_installed()}; }

// The message of `key` in the active language, else in English, else the key itself (logged as
// "Missing translation: <key>"). Before the table is installed: the key, without a log line.
std::string translate(std::string_view key);
std::string translate(std::string_view key, const FluentArgs& args);
// The same in a given language rather than the active one: for a system that follows
// `CurrentLanguage` in the update step, where the active language may still be the previous one.
std::string translate_in(Language language, std::string_view key);

// The same lookup over a given table and language (the process-wide `translate` uses this).
std::string translate_with(const BundleTable& table, Language language, std::string_view key, const FluentArgs* args);

}  // namespace tovik::locale
