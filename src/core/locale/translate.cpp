/*
 * Turns catalogue texts into one bundle per language, publishes the bundles once as a process-wide
 * table and answers message keys from it. A text is parsed to a resource and added to its bundle;
 * the finished table is then handed over through one atomic pointer. The process-wide lookups load
 * that pointer, give back the key itself while it is null, and otherwise share one lookup that
 * tries the asked language and then English.
 */
#include "core/locale/translate.hpp"

#include "engine/log/log.hpp"

#include <atomic>
#include <memory>
#include <mutex>

namespace tovik::locale {
namespace {

// Set once and never freed: a worker thread may still translate while the process exits, after
// static destructors have run.
std::atomic<const BundleTable*> g_table{nullptr};
// Serialises installers only; readers go through the atomic pointer and never take it.
std::mutex g_install_mutex;

std::string join(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (k) out += ", ";
        out += items[k];
    }
    return out + "]";
}

// The result points into the bundle and is valid only as long as the bundle is. A message without
// a value counts as missing, which sends the lookup on to English.
const Pattern* value_of(const Bundle& bundle, std::string_view key) {
    const Message* m = bundle.message(key);
    return m && m->value ? &*m->value : nullptr;
}

}  // namespace

Bundle build_bundles(Language language, std::string_view catalogue) {
    auto code = language_code(language);
    Bundle bundle{std::string(code)};
    Resource resource = parse_resource(catalogue);
    if (!resource.errors.empty()) engine::log::warn("Invalid {}.ftl: {}", code, describe(resource.errors));
    auto overriding = bundle.add_resource(std::move(resource));
    if (!overriding.empty()) engine::log::warn("Duplicated keys in {}.ftl: {}", code, join(overriding));
    return bundle;
}

BundleTable build_bundle_table(const std::array<std::string_view, language_count>& catalogues) {
    // translate_with finds a bundle by its position through index_of, so the entries must stay in
    // `Language` order.
    return BundleTable{build_bundles(Language::En, catalogues[0]), build_bundles(Language::PtBr, catalogues[1]),
                       build_bundles(Language::Es, catalogues[2]), build_bundles(Language::Fr, catalogues[3]),
                       build_bundles(Language::Nl, catalogues[4]), build_bundles(Language::Ja, catalogues[5])};
}

bool install_bundles(BundleTable table) {
    std::lock_guard lock(g_install_mutex);
    if (g_table.load(std::memory_order_acquire)) return false;
    // The release store pairs with the acquire loads of the readers: a thread that sees the
    // pointer also sees the fully built bundles.
    g_table.store(std::make_unique<const BundleTable>(std::move(table)).release(), std::memory_order_release);
    return true;
}

bool bundles_installed() { return g_table.load(std::memory_order_acquire) != nullptr; }

std::string translate_with(const BundleTable& table, Language language, std::string_view key, const FluentArgs* args) {
    const Bundle* bundle = &table[index_of(language)];
    const Pattern* pattern = value_of(*bundle, key);
    if (!pattern) {
        // The bundle changes together with the pattern, so formatting and the error line below use
        // the one the text came from. If English was asked for, this repeats the same miss.
        bundle = &table[index_of(Language::En)];
        pattern = value_of(*bundle, key);
    }
    if (!pattern) {
        engine::log::warn("Missing translation: {}", key);
        return std::string(key);
    }
    // Plain texts are copied: the arguments are not looked at.
    if (is_plain_text(*pattern)) return pattern->front().text;
    std::vector<FormatError> errors;
    std::string text = bundle->format_pattern(*pattern, args, errors);
    if (!errors.empty())
        engine::log::warn("Translation errors in {} ({}): {}", key, bundle->locale(), describe(errors));
    return text;
}

std::string translate(std::string_view key) {
    const BundleTable* table = g_table.load(std::memory_order_acquire);
    if (!table) return std::string(key);
    return translate_with(*table, active_language(), key, nullptr);
}

std::string translate(std::string_view key, const FluentArgs& args) {
    const BundleTable* table = g_table.load(std::memory_order_acquire);
    if (!table) return std::string(key);
    return translate_with(*table, active_language(), key, &args);
}

std::string translate_in(Language language, std::string_view key) {
    const BundleTable* table = g_table.load(std::memory_order_acquire);
    if (!table) return std::string(key);
    return translate_with(*table, language, key, nullptr);
}

}  // namespace tovik::locale
