/*
 * Follows the search for a system CJK font from the candidate list to a loaded handle: the order
 * of the paths, the step past files that cannot be read or parsed, and the result kept in CjkFont.
 * Most loading tests give load_cjk_font a reader backed by a map, so the reads themselves can be
 * counted, while FontLibrary and its parsing stay real. Tests that need genuine glyphs skip when
 * the Noto file is absent. The last test runs read_font_file against real files in a temporary
 * directory.
 */
#include "core/fonts/cjk_font.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "engine/log/log.hpp"
#include "tests/support/temp_dir.hpp"

namespace tovik {
namespace {

const std::string kNotoPath = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

TEST(CjkFontCandidates, windows_fonts_come_first_when_windir_is_set) {
    const auto with = cjk_font_candidates(std::string("C:/Windows"));
    // Eight is the three Windows paths plus the five that remain when no Windows directory is
    // given.
    ASSERT_EQ(with.size(), 8u);
    EXPECT_EQ(with[0], "C:/Windows/Fonts/YuGothM.ttc");
    EXPECT_EQ(with[1], "C:/Windows/Fonts/YuGothR.ttc");
    EXPECT_EQ(with[2], "C:/Windows/Fonts/msgothic.ttc");
    EXPECT_EQ(with[3], "/System/Library/Fonts/ヒラギノ角ゴシック W3.ttc");

    const auto without = cjk_font_candidates(std::nullopt);
    // The later tests lean on this order: with no windir, Noto is the third path tried, and a
    // search that finds nothing makes five reads.
    ASSERT_EQ(without.size(), 5u);
    EXPECT_EQ(without[0], "/System/Library/Fonts/ヒラギノ角ゴシック W3.ttc");
    EXPECT_EQ(without[2], kNotoPath);
    EXPECT_EQ(without[4], "/usr/share/fonts/google-noto-cjk/NotoSansCJK-Regular.ttc");
}

// Serves chosen paths from memory (the real font where named) and records every read.
struct FakeFiles {
    std::map<std::string, std::vector<std::uint8_t>> files;
    // In call order, misses included, because the path is recorded before the lookup.
    std::vector<std::string> reads;
    // The reader captures this, so the FakeFiles object must stay alive and in place for as long
    // as the returned sources are used.
    CjkFontSources sources(std::optional<std::string> windir) {
        CjkFontSources s;
        s.windir = std::move(windir);
        s.read = [this](const std::string& p) -> std::optional<std::vector<std::uint8_t>> {
            reads.push_back(p);
            auto it = files.find(p);
            if (it == files.end()) return std::nullopt;
            return it->second;
        };
        return s;
    }
};

// An empty vector means the font could not be read, and the callers skip on it.
std::vector<std::uint8_t> system_cjk_font() {
    auto bytes = read_font_file(kNotoPath);
    return bytes ? *bytes : std::vector<std::uint8_t>{};
}

TEST(LoadCjkFont, first_readable_font_wins_and_no_other_candidate_is_read) {
    const auto noto = system_cjk_font();
    if (noto.empty()) GTEST_SKIP() << "fonts-noto-cjk is not installed";
    FakeFiles fs;
    fs.files["W/Fonts/YuGothM.ttc"] = noto;
    // A second usable font, further down the list, so that the single recorded read proves the
    // search stopped at the first.
    fs.files[kNotoPath] = noto;
    engine::ui::FontLibrary fonts;
    CjkFont cjk;
    const auto font = load_cjk_font(cjk, fonts, fs.sources("W"));
    ASSERT_TRUE(font.has_value());
    EXPECT_TRUE(fonts.has_glyph(*font, U'語'));
    EXPECT_EQ(fs.reads, std::vector<std::string>{"W/Fonts/YuGothM.ttc"});
    EXPECT_TRUE(cjk.tried);
    EXPECT_EQ(cjk.handle, font);
}

TEST(LoadCjkFont, skips_unreadable_silently_and_warns_about_unparsable_fonts) {
    const auto noto = system_cjk_font();
    if (noto.empty()) GTEST_SKIP() << "fonts-noto-cjk is not installed";
    FakeFiles fs;
    // Readable bytes that are no font: this takes the warning path, where a path missing from the
    // map is passed over in silence.
    fs.files["/System/Library/Fonts/Hiragino Sans GB.ttc"] = {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'};
    fs.files[kNotoPath] = noto;
    engine::log::Capture log;
    engine::ui::FontLibrary fonts;
    CjkFont cjk;
    ASSERT_TRUE(load_cjk_font(cjk, fonts, fs.sources(std::nullopt)).has_value());
    // The first path is missing, the second does not parse and the third is Noto, so the last two
    // candidates are never read.
    EXPECT_EQ(fs.reads.size(), 3u);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, engine::log::Level::warning);
    // rfind with position 0 tests for a prefix, which leaves the wording of the parse error after
    // the colon open.
    EXPECT_EQ(lines[0].text.rfind("Invalid CJK font /System/Library/Fonts/Hiragino Sans GB.ttc: ", 0), 0u)
        << lines[0].text;
}

TEST(LoadCjkFont, no_usable_font_warns_once_and_is_never_searched_again) {
    FakeFiles fs;
    engine::log::Capture log;
    engine::ui::FontLibrary fonts;
    CjkFont cjk;
    EXPECT_FALSE(load_cjk_font(cjk, fonts, fs.sources(std::nullopt)).has_value());
    // The same CjkFont goes in again, so its tried state must answer this call; a second search
    // would bring the reads to ten.
    EXPECT_FALSE(load_cjk_font(cjk, fonts, fs.sources(std::nullopt)).has_value());
    EXPECT_EQ(fs.reads.size(), 5u);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text, "No CJK system font found");
}

TEST(LoadCjkFont, installed_system_font_is_found_from_the_real_file_system) {
    if (!std::filesystem::exists(kNotoPath)) GTEST_SKIP() << "fonts-noto-cjk is not installed";
    engine::ui::FontLibrary fonts;
    CjkFont cjk;
    CjkFontSources sources;  // the real reader, WINDIR unset
    const auto font = load_cjk_font(cjk, fonts, sources);
    ASSERT_TRUE(font.has_value());
    EXPECT_TRUE(fonts.has_glyph(*font, U'日'));
}

TEST(ReadFontFile, gives_the_whole_file_and_none_for_a_missing_or_oversized_one) {
    namespace fs = std::filesystem;
    const fs::path dir = testing::make_temp_dir("cjk-read");
    ASSERT_FALSE(dir.empty());
    // 196625 bytes, which is 17 more than three blocks of 64 KiB, so a reader that works in blocks
    // must also keep a short last one.
    std::vector<std::uint8_t> pattern(3 * 65536 + 17);
    // i * 131 alone repeats every 256 bytes; adding i >> 9 shifts the values every 512 bytes, so a
    // dropped or repeated block shows up.
    for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
    {
        // The streams live in their own scope so that they are flushed and closed before the files
        // are resized and read.
        std::ofstream out(dir / "font.ttc", std::ios::binary);
        out.write(reinterpret_cast<const char*>(pattern.data()), static_cast<std::streamsize>(pattern.size()));
        std::ofstream empty(dir / "empty.ttc", std::ios::binary);
        std::ofstream huge(dir / "huge.ttc", std::ios::binary);
    }
    fs::resize_file(dir / "huge.ttc", 65 * 1024 * 1024);  // sparse: costs no disk

    EXPECT_EQ(read_font_file((dir / "font.ttc").string()), pattern);
    // An empty file is a successful read of no bytes, distinct from the nullopt of a missing one.
    EXPECT_EQ(read_font_file((dir / "empty.ttc").string()), std::vector<std::uint8_t>{});
    EXPECT_EQ(read_font_file((dir / "missing.ttc").string()), std::nullopt);
    // Capturing starts after the missing file was read, so the one line counted below belongs to
    // the oversized file.
    engine::log::Capture log;
    EXPECT_EQ(read_font_file((dir / "huge.ttc").string()), std::nullopt);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].text.find("too large"), std::string::npos) << log.lines()[0].text;
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tovik
