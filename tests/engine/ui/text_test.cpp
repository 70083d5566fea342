// Text shaping, line breaking and measuring with the real font files (scripts/install-deps
// fetches the Montserrat and Poppins fonts; the Japanese one comes with fonts-noto-cjk).

#include "engine/ui/text.hpp"

#include <gtest/gtest.h>

#include <SDL_ttf.h>

#include <string>

namespace engine::ui {
namespace {

// This path and the bold one are relative, so they resolve against the directory the test process
// runs in, while the Japanese font is looked up at an absolute system path.
constexpr const char* kRegular = "assets/fonts/Montserrat/static/Montserrat-Regular.ttf";
constexpr const char* kBold = "assets/fonts/Montserrat/static/Montserrat-Bold.ttf";
// This is a collection with several faces. The fixture loads it without naming a face, and the
// test of unusable data picks faces by index.
constexpr const char* kCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// googletest builds a new fixture for each test, so runs cached or fallbacks set on the library in
// one test are not seen by the next.
class Text : public ::testing::Test {
protected:
    void SetUp() override {
        regular_ = load(kRegular);
        bold_ = load(kBold);
        cjk_ = load(kCjk);
    }

    // A failed load is recorded with ADD_FAILURE, which does not stop the test. The body still
    // runs with id 0, so look at this message first when later checks fail as well.
    FontId load(const char* path) {
        auto r = fonts_.load_file(path);
        if (!r) {
            ADD_FAILURE() << r.error().message << " (run scripts/install-deps)";
            return 0;
        }
        return *r;
    }

    // Builds exactly one span, which line_texts relies on when it reads only spans[0]. Tests that
    // need several spans fill a Paragraph by hand.
    Paragraph para(std::string text, FontId font, float size, LineBreak lb = LineBreak::WordBoundary) {
        Paragraph p;
        p.spans.push_back(TextSpan{std::move(text), font, size, Color{}});
        p.linebreak = lb;
        return p;
    }

    // The characters of each line, rebuilt from the glyphs' clusters (one span, no ligatures
    // across words in these texts).
    std::vector<std::string> line_texts(const Paragraph& p, const TextLayoutInfo& info) {
        std::vector<std::string> out;
        const std::string& text = p.spans[0].text;
        for (const TextLine& l : info.lines) {
            // A line without glyphs, such as the one between two newlines, has no byte offset to
            // read, so it gives an empty string and keeps the result aligned with info.lines index
            // by index.
            if (l.glyph_count == 0) {
                out.emplace_back();
                continue;
            }
            // A line's text runs from its first glyph's offset up to the offset of the glyph after
            // its last one, or to the end of the text when no glyph follows. If a line starts at
            // byte 0 and the next at byte 4, it takes bytes 0 to 3.
            const std::uint32_t from = info.glyphs[l.first_glyph].byte_offset;
            std::uint32_t to = static_cast<std::uint32_t>(text.size());
            if (l.first_glyph + l.glyph_count < info.glyphs.size())
                to = info.glyphs[l.first_glyph + l.glyph_count].byte_offset;
            // The range can still end in the space or newline at which the line broke, so those
            // are stripped before the text is compared.
            std::string s = text.substr(from, to - from);
            while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.pop_back();
            out.push_back(s);
        }
        return out;
    }

    FontLibrary fonts_;
    FontId regular_ = 0, bold_ = 0, cjk_ = 0;
};

TEST_F(Text, a_line_is_1_2_times_the_font_size_high) {
    struct Case {
        FontId* font;
        float size;
    };
    // The cases hold pointers to the fixture's ids, which SetUp has filled before the body runs.
    for (Case c : {Case{&regular_, 12.0f}, Case{&regular_, 14.0f}, Case{&bold_, 32.0f}, Case{&cjk_, 16.0f}}) {
        const TextLayoutInfo info = fonts_.layout_text(para("Tovik", *c.font, c.size), 1000.0f);
        ASSERT_EQ(info.lines.size(), 1u);
        // The expected height depends on the size alone, not on the font's own metrics: 14.4 for
        // size 12 and 38.4 for size 32, in regular, bold and Japanese alike.
        EXPECT_FLOAT_EQ(info.size.y, 1.2f * c.size) << c.size;
        EXPECT_GT(info.lines[0].baseline, 0.0f);
        EXPECT_LT(info.lines[0].baseline, info.size.y);
    }
}

TEST_F(Text, words_wrap_at_the_width_and_explicit_breaks_always_start_a_line) {
    const Paragraph p = para("The quick brown fox jumps over the lazy dog\nEnd", regular_, 14.0f);
    const float width = 120.0f;
    const TextLayoutInfo info = fonts_.layout_text(p, width);
    const std::vector<std::string> lines = line_texts(p, info);
    // Four lines at least guarantee that the greedy check below runs for two or more of them.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.back(), "End");
    std::string joined;
    for (std::size_t i = 0; i < info.lines.size(); ++i) {
        EXPECT_LE(info.lines[i].width, width) << lines[i];
        // At size 14 a line is 1.2 * 14 = 16.8 high, so the third line starts at 33.6 with no
        // extra gap between lines.
        EXPECT_FLOAT_EQ(info.lines[i].top, 16.8f * static_cast<float>(i));
        // Joining the lines with single spaces must give back the source with its newline turned
        // into a space, which shows that no word was lost, repeated or split.
        joined += (i ? " " : "") + lines[i];
        // The last two lines are left out: nothing follows the last, and the one before it ends at
        // the explicit newline, so it may be short even where "End" would have fitted. Adding 2 to
        // the index also avoids subtracting from an unsigned size.
        if (i + 2 < info.lines.size()) {
            // Greedy filling: the next word would not have fitted.
            const std::string next_word = lines[i + 1].substr(0, lines[i + 1].find(' '));
            EXPECT_GT(fonts_.max_content_width(para(lines[i] + " " + next_word, regular_, 14.0f)), width) << lines[i];
        }
    }
    EXPECT_EQ(joined, "The quick brown fox jumps over the lazy dog End");

    // A width of 1 would break at each opportunity if wrapping were on, so "one two" staying
    // together shows that NoWrap ignores the width.
    const TextLayoutInfo unwrapped =
        fonts_.layout_text(para("one two\n\nthree", regular_, 14.0f, LineBreak::NoWrap), 1.0f);
    EXPECT_EQ(unwrapped.lines.size(), 3u) << "no wrapping, but each newline breaks, an empty line included";
}

TEST_F(Text, japanese_text_breaks_between_characters) {
    const Paragraph p = para("利用規約に同意してから登録してください", cjk_, 14.0f);
    // Four characters of 14 take 56 and fit into 60, a fifth would need 70. The nineteen
    // characters therefore need at least five lines, and the check below asks for four or more.
    const TextLayoutInfo info = fonts_.layout_text(p, 60.0f);
    ASSERT_GE(info.lines.size(), 4u);
    for (const TextLine& l : info.lines) EXPECT_LE(l.width, 60.0f);
    // Square glyphs of one em: the narrowest the text can be is one character.
    EXPECT_NEAR(fonts_.min_content_width(p), 14.0f, 0.01f);
}

TEST_F(Text, characters_missing_from_the_font_come_from_the_fallback) {
    const Paragraph p = para("\xE2\x86\x90 ログ", regular_, 22.0f, LineBreak::NoWrap);  // ← ログ
    // A precondition: if the regular font had this character, the rest of the test would pass
    // through no fallback at all.
    ASSERT_FALSE(fonts_.has_glyph(regular_, U'ロ'));
    const TextLayoutInfo without = fonts_.layout_text(p, 1000.0f);
    // The arrow, the space and the two katakana give one glyph each, so indices 2 and 3 are the
    // characters the regular font lacks.
    ASSERT_EQ(without.glyphs.size(), 4u);
    EXPECT_EQ(without.glyphs[2].glyph, 0u) << "no fallback: the missing-glyph box of the span's font";

    // The bold font comes first but must be passed over for the katakana. The same paragraph was
    // already laid out without fallbacks, so this also fails if that earlier result is reused
    // after the list changes.
    fonts_.set_fallbacks({bold_, cjk_});
    const TextLayoutInfo with = fonts_.layout_text(p, 1000.0f);
    ASSERT_EQ(with.glyphs.size(), 4u);
    EXPECT_EQ(with.glyphs[0].font, regular_) << "Montserrat has the arrow";
    EXPECT_EQ(with.glyphs[1].font, regular_);
    EXPECT_EQ(with.glyphs[2].font, cjk_) << "the first fallback that has the glyph";
    EXPECT_EQ(with.glyphs[3].font, cjk_);
    EXPECT_NE(with.glyphs[2].glyph, 0u);
    EXPECT_FLOAT_EQ(with.size.y, 1.2f * 22.0f) << "a fallback glyph does not change the line height";
}

TEST_F(Text, spans_keep_their_font_and_place_on_one_baseline) {
    Paragraph p;
    p.spans = {TextSpan{"Enter as ", regular_, 12.0f, Color{0.1f, 0.07f, 0.02f, 1.0f}},
               TextSpan{"Player", bold_, 16.0f, Color{1, 1, 1, 0.5f}}};
    const TextLayoutInfo info = fonts_.layout_text(p, 1000.0f);
    ASSERT_EQ(info.lines.size(), 1u);
    // "Enter as " gives nine glyphs, its two spaces included, and "Player" six, so index 9 is the
    // first glyph of the second span.
    ASSERT_EQ(info.glyphs.size(), 15u);
    EXPECT_EQ(info.glyphs[0].span, 0u);
    EXPECT_EQ(info.glyphs[9].span, 1u);
    EXPECT_EQ(info.glyphs[9].font, bold_);
    EXPECT_EQ(info.glyphs[9].size, 16.0f);
    EXPECT_EQ(info.glyphs[9].byte_offset, 0u) << "offsets count within the span's own text";
    // The two spans differ in size, so an equal y means the glyphs are placed by their baseline
    // and not by the top of their own line box.
    EXPECT_FLOAT_EQ(info.glyphs[0].position.y, info.glyphs[9].position.y);
    // Starting at 1 compares each glyph with the one before it, which includes the step from the
    // first span to the second.
    for (std::size_t i = 1; i < info.glyphs.size(); ++i)
        EXPECT_GT(info.glyphs[i].position.x, info.glyphs[i - 1].position.x);
    // The larger span sets the line box: at least its own line height.
    EXPECT_GE(info.size.y, 1.2f * 16.0f);
    // The space inside the line counts (it hangs only at a line's end).
    EXPECT_NEAR(info.size.x,
                fonts_.max_content_width(para("Enter as ", regular_, 12.0f, LineBreak::NoWrap)) +
                    fonts_.max_content_width(para("Player", bold_, 16.0f)),
                0.01f);
}

TEST_F(Text, centred_lines_are_centred_in_the_box) {
    Paragraph p = para("short\nmuch longer line", regular_, 14.0f, LineBreak::NoWrap);
    p.justify = JustifyText::Center;
    const TextLayoutInfo info = fonts_.layout_text(p, 1000.0f, 300.0f);
    ASSERT_EQ(info.lines.size(), 2u);
    for (const TextLine& l : info.lines) EXPECT_FLOAT_EQ(l.left, (300.0f - l.width) / 2.0f);
    EXPECT_FLOAT_EQ(info.glyphs[0].position.x, info.lines[0].left);
}

TEST_F(Text, measuring_as_a_leaf_fits_between_min_and_max_content) {
    auto p = std::make_shared<Paragraph>(para("Account suspended today", regular_, 16.0f));
    const float max_w = fonts_.max_content_width(*p);
    const float min_w = fonts_.min_content_width(*p);
    // With wrapping at words, the narrowest the text can get is its widest word.
    EXPECT_NEAR(min_w, fonts_.max_content_width(para("suspended", regular_, 16.0f)), 0.01f);
    const MeasureFn measure = text_measure(fonts_, p);
    struct Case {
        AvailableSpace space;
        float width;
        float height;
    };
    const float line = 1.2f * 16.0f;
    // A line is 19.2 high, so one word per line gives 57.6. The definite widths cover both ends:
    // 1000 does not stretch the text beyond its content, and 5 cannot squeeze it below its widest
    // word.
    for (Case c :
         {Case{AvailableSpace::max_content(), max_w, line}, Case{AvailableSpace::min_content(), min_w, 3 * line},
          Case{AvailableSpace::definite(1000.0f), max_w, line},
          Case{AvailableSpace::definite(5.0f), min_w, 3 * line}}) {
        const Vec2 size = measure(std::nullopt, c.space);
        EXPECT_FLOAT_EQ(size.x, c.width);
        EXPECT_FLOAT_EQ(size.y, c.height);
    }
    // The count is taken after the measurements above, so measuring the same text again at another
    // width must break lines from the runs already shaped.
    const std::size_t runs = fonts_.shaped_runs();
    EXPECT_FLOAT_EQ(measure(200.0f, AvailableSpace::max_content()).x, 200.0f) << "a known width is kept";
    EXPECT_EQ(fonts_.shaped_runs(), runs) << "a text is shaped once per font and size";
}

TEST_F(Text, unusable_font_data_is_refused) {
    struct Case {
        const char* name;
        base::Result<FontId, FontLoadError> result;
    };
    FontLibrary lib;
    // The loads run here, while the array is filled; the loop afterwards only looks at the stored
    // results.
    const Case cases[] = {
        {"missing file", lib.load_file("/nonexistent/font.ttf")},
        {"not a font", lib.load_bytes(std::vector<std::uint8_t>(512, 0x41))},
        {"no such face in a collection", lib.load_file(kCjk, 99)},
        {"no bytes", lib.load_bytes({})},
    };
    for (const Case& c : cases) EXPECT_FALSE(c.result.has_value()) << c.name;
    // The same path and library succeed with a valid index, so the refusal of face 99 is due to
    // the index and not to the file.
    EXPECT_TRUE(lib.load_file(kCjk, 2).has_value()) << "other faces of the collection load";
}

TEST_F(Text, sdl_fonts_are_opened_once_per_size) {
    TTF_Font* a = fonts_.sdl_font(regular_, 14.0f);
    ASSERT_NE(a, nullptr);
    // Comparing pointers shows that the second request got the font already open and not an equal
    // copy of it.
    EXPECT_EQ(fonts_.sdl_font(regular_, 14.0f), a);
    EXPECT_NE(fonts_.sdl_font(regular_, 22.0f), a);
    EXPECT_EQ(TTF_FontHeight(fonts_.sdl_font(cjk_, 16.0f)) > 0, true);
}

TEST_F(Text, a_secret_span_is_laid_out_like_any_other_but_its_runs_never_enter_the_cache) {
    Paragraph secret = para("hunter2 swordfish", regular_, 16.0f);
    secret.spans[0].secret = true;
    const Paragraph plain = para("hunter2 swordfish", regular_, 16.0f);
    const std::size_t cached = fonts_.shaped_runs();
    // The secret paragraph has to be laid out before the plain one. In the other order the same
    // words would already be cached, and the check that they are absent would fail.
    const TextLayoutInfo hidden = fonts_.layout_text(secret, 500.0f);
    EXPECT_EQ(fonts_.shaped_runs(), cached);
    EXPECT_FALSE(fonts_.has_shaped_run(regular_, 16.0f, "hunter2 swordfish"));
    const TextLayoutInfo shown = fonts_.layout_text(plain, 500.0f);
    EXPECT_GT(fonts_.shaped_runs(), cached);
    EXPECT_TRUE(fonts_.has_shaped_run(regular_, 16.0f, "hunter2 swordfish"));
    // Leaving the cache out must not show in the result, so glyph count and size match the plain
    // layout of the same words.
    ASSERT_EQ(hidden.glyphs.size(), shown.glyphs.size());
    EXPECT_EQ(hidden.size, shown.size);
}

// Each way a span lets go of its text, for a text in the string's inline buffer and one on the
// heap: the buffer is zero when the wipe is done (seen through the observer, while the memory is
// still the span's).
struct WipeLog {
    // The observer is a plain function pointer and cannot carry state, so the counters are static
    // and have to be reset before each case.
    static inline int wipes = 0;
    static inline int left_over = 0;
    static void observe(const char* data, std::size_t size) {
        ++wipes;
        for (std::size_t i = 0; i < size; ++i)
            if (data[i] != 0) {
                // Counts a wipe once however many bytes survive in it, so the number is of
                // incomplete wipes, not of bytes.
                ++left_over;
                break;
            }
    }
};

TEST(SecretTextSpan, wipes_its_text_when_destroyed_assigned_over_or_moved_from) {
    struct Case {
        const char* name;
        // A function pointer is enough because the lambdas capture nothing; the secret comes in as
        // an argument so that each case runs with both lengths.
        void (*act)(const std::string& secret);
        int wipes;  // at least
    };
    const Case cases[] = {
        {"destroyed",
         [](const std::string& t) {
             TextSpan span{t, 0, 16, {}, true};
         },
         1},
        {"assigned over by a copy",
         [](const std::string& t) {
             TextSpan span{t, 0, 16, {}, true};
             const TextSpan other{"x", 0, 16, {}};
             // The old secret is wiped by the assignment itself, although the value that replaces
             // it is not secret.
             span = other;
         },
         1},
        {"assigned over by a move",
         [](const std::string& t) {
             TextSpan span{t, 0, 16, {}, true};
             span = TextSpan{"x", 0, 16, {}};
         },
         1},
        {"moved from, then destroyed",
         [](const std::string& t) {
             TextSpan from{t, 0, 16, {}, true};
             // Moving a short string copies its characters, so the source needs a wipe of its own
             // besides the one when the new span is destroyed. That makes two.
             TextSpan to(std::move(from));
         },
         2},
        {"copied, both destroyed",
         [](const std::string& t) {
             TextSpan a{t, 0, 16, {}, true};
             TextSpan b(a);
         },
         2},
    };
    for (const std::string& secret :
         {std::string("pin1234"), std::string("a passphrase longer than the inline buffer")}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " / " + secret);
            WipeLog::wipes = WipeLog::left_over = 0;
            // The observer is set only around the act, so just the wipes caused by this case are
            // counted, and none arrive once the checks begin.
            set_secret_wipe_observer(&WipeLog::observe);
            c.act(secret);
            set_secret_wipe_observer(nullptr);
            EXPECT_GE(WipeLog::wipes, c.wipes);
            EXPECT_EQ(WipeLog::left_over, 0);
        }
    }
    // A span that is not secret is not wiped (nor watched).
    WipeLog::wipes = 0;
    set_secret_wipe_observer(&WipeLog::observe);
    { TextSpan plain{"words", 0, 16, {}}; }
    set_secret_wipe_observer(nullptr);
    EXPECT_EQ(WipeLog::wipes, 0);
}

}  // namespace
}  // namespace engine::ui

namespace {

// A theme whose font file was missing hands out an id no library knows; its texts must lay out
// empty, not bring the program down.
TEST(TextWithoutFont, a_span_in_a_font_that_never_loaded_takes_no_room) {
    engine::ui::FontLibrary fonts;
    engine::ui::Paragraph p;
    // The id has all its bits set and the library has loaded nothing, so the lookup of the font is
    // certain to fail.
    p.spans.push_back(engine::ui::TextSpan{"Tovik Launcher", ~engine::ui::FontId{0}, 14.0f, {}});
    EXPECT_EQ(fonts.max_content_width(p), 0.0f);
    const auto info = fonts.layout_text(p, 200.0f);
    EXPECT_TRUE(info.glyphs.empty());
}

}  // namespace
