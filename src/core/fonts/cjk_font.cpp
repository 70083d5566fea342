/*
 * Finds a Japanese-capable font by trying a fixed list of system paths in order. Each candidate is
 * read whole into memory and handed to the caller's load function; the first one that loads wins
 * and its handle is kept in CjkFont. The file reader and the load function are both passed in, so
 * the search itself depends on neither the disk nor the font store.
 */
#include "core/fonts/cjk_font.hpp"

#include <cstdlib>
#include <fstream>

#include "engine/log/log.hpp"
#include "platform/path_text.hpp"
#include "platform/process_info.hpp"

namespace tovik {

std::vector<std::string> cjk_font_candidates(const std::optional<std::string>& windir) {
    std::vector<std::string> out;
    if (windir) {
        std::string fonts = *windir;
        // Adds a separator only where one is lacking: "C:\Windows" and "C:\Windows\" both lead to
        // a Fonts folder directly below.
        if (!fonts.empty() && fonts.back() != '/' && fonts.back() != '\\') fonts += '/';
        fonts += "Fonts/";
        for (const char* name : {"YuGothM.ttc", "YuGothR.ttc", "msgothic.ttc"}) out.push_back(fonts + name);
    }
    // Listed on every platform; a path that does not exist fails to open and the search moves on.
    for (const char* path :
         {"/System/Library/Fonts/ヒラギノ角ゴシック W3.ttc", "/System/Library/Fonts/Hiragino Sans GB.ttc",
          "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "/usr/share/fonts/noto-cjk/NotoSansCJK-Regular.ttc",
          "/usr/share/fonts/google-noto-cjk/NotoSansCJK-Regular.ttc"})
        out.emplace_back(path);
    return out;
}

std::optional<std::vector<std::uint8_t>> read_font_file(const std::string& path) {
    // The largest system CJK collections are about 20 MB; anything far larger is not a font we want
    // held in memory for the run.
    constexpr std::streamoff kMaxFontFileSize = 64 * 1024 * 1024;
    // Opened at its end, so that tellg gives the size before anything is allocated; the seek back
    // to 0 must come before the read.
    std::ifstream in(platform::path_from_text(path), std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const std::streamoff size = in.tellg();
    if (size < 0) return std::nullopt;
    if (size > kMaxFontFileSize) {
        engine::log::warn("CJK font {} is too large ({} bytes)", path, static_cast<long long>(size));
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
    return bytes;
}

CjkFontSources CjkFontSources::from_environment() {
    CjkFontSources s;
    s.windir = platform::get_env("WINDIR");  // as UTF-8, not in the ANSI code page
    return s;
}

namespace detail {

std::optional<engine::ui::FontId> search_cjk_font(CjkFont& cjk, const CjkFontSources& sources,
                                                  const std::function<FontLoad(std::vector<std::uint8_t>)>& load) {
    if (cjk.tried) return cjk.handle;
    // Set before the search, so a run without a usable font also counts as tried and the files are
    // not read again.
    cjk.tried = true;
    for (const std::string& path : cjk_font_candidates(sources.windir)) {
        auto bytes = sources.read(path);
        if (!bytes) continue;
        auto loaded = load(std::move(*bytes));
        if (!loaded) {
            engine::log::warn("Invalid CJK font {}: {}", path, loaded.error().message);
            continue;
        }
        cjk.handle = *loaded;
        return cjk.handle;
    }
    engine::log::warn("No CJK system font found");
    return std::nullopt;
}

}  // namespace detail

}  // namespace tovik
