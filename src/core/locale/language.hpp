#pragma once
// The six interface languages, the process-wide active language and the stored choice.
#include "base/result.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovik::locale {

// Also the order of the catalogues, of the bundle table and of the picker rows.
enum class Language : std::uint8_t { En = 0, PtBr = 1, Es = 2, Fr = 3, Nl = 4, Ja = 5 };

inline constexpr std::size_t language_count = 6;
inline constexpr std::array<Language, language_count> all_languages{Language::En, Language::PtBr, Language::Es,
                                                                    Language::Fr, Language::Nl,   Language::Ja};

std::string_view language_code(Language language);  // "pt-BR"
std::string_view native_name(Language language);    // "Português (Brasil)"
constexpr std::size_t index_of(Language language) { return static_cast<std::size_t>(language); }

// Trims Unicode white space and compares with the six codes, ASCII case ignored ("PT-br" is
// pt-BR); anything else ("pt", "en-US", "", "p t-BR") gives none.
std::optional<Language> parse_language_code(std::string_view text);

// The process-wide active language: En until something sets it. Systems write it, and any thread
// reads it without a lock.
Language active_language();
void set_active_language(Language language);

// The "Language" value of the current user's settings key "Software\Tovik", as the per-user
// settings store keeps it. The platform store implements this; tests use a fake.
class LanguageStore {
public:
    // What the store holds under "Language". A multi-line text arrives with its parts joined by
    // line feeds.
    struct Value {
        enum class Type { text, number, other } type = Type::text;
        std::string text;  // when type is text
    };
    virtual ~LanguageStore() = default;
    // None when the key or the value is missing or cannot be read.
    virtual std::optional<Value> get_language() = 0;
    // Writes the text value (creating the key); on failure the error's text.
    [[nodiscard]] virtual base::Result<void, std::string> set_language(std::string_view code) = 0;
};

// The stored language, or none when nothing usable is stored (missing, unreadable, not a text,
// empty or unknown code). Logs nothing.
std::optional<Language> load_language(LanguageStore& store);
// Stores the language's code; a failure is logged ("Failed to save language: …") and not retried.
void save_language(LanguageStore& store, Language language);

}  // namespace tovik::locale
