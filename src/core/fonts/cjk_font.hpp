#pragma once
// The Japanese-capable system font. The program ships no Japanese font, so while the interface is
// in Japanese every text switches to one found among the system's fonts, searched once per run.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "engine/ui/text.hpp"

namespace tovik {

// The search's outcome for this run: once `tried`, the handle (or its absence) is final.
struct CjkFont {
    std::optional<engine::ui::FontId> handle;
    bool tried = false;
};

// The font a text had before the Japanese font replaced it; present exactly while it is replaced.
struct LatinFont {
    engine::ui::FontId font = 0;
};

// Candidate files in search order; `windir` is the value of WINDIR when it is set.
std::vector<std::string> cjk_font_candidates(const std::optional<std::string>& windir);

// Whole-file read; none when the file is missing or unreadable.
using FontFileReader = std::function<std::optional<std::vector<std::uint8_t>>(const std::string& path)>;
std::optional<std::vector<std::uint8_t>> read_font_file(const std::string& path);

struct CjkFontSources {
    std::optional<std::string> windir;  // taken from the environment by default
    FontFileReader read = read_font_file;
    static CjkFontSources from_environment();
};

namespace detail {
using FontLoad = base::Result<engine::ui::FontId, engine::ui::FontLoadError>;
std::optional<engine::ui::FontId> search_cjk_font(CjkFont& cjk, const CjkFontSources& sources,
                                                  const std::function<FontLoad(std::vector<std::uint8_t>)>& load);
}  // namespace detail

// Makes the one search of the run (later calls return the kept handle without looking again).
// `fonts` is the font store: anything with load_bytes(bytes) giving a font id or a load error.
template <class FontStore>
std::optional<engine::ui::FontId> load_cjk_font(CjkFont& cjk, FontStore& fonts,
                                                const CjkFontSources& sources = CjkFontSources::from_environment()) {
    if (cjk.tried) return cjk.handle;
    return detail::search_cjk_font(
        cjk, sources, [&fonts](std::vector<std::uint8_t> bytes) { return fonts.load_bytes(std::move(bytes)); });
}

}  // namespace tovik
