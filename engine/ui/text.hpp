#pragma once

// Text: font assets, shaping, line breaking and measuring. A Paragraph is one text node's
// content (spans with their own font, size and colour); layout_text turns it into positioned
// glyphs grouped in lines for a renderer, and text_measure makes it a leaf of the flex layout.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/secret.hpp"
#include "engine/ui/layout.hpp"

typedef struct _TTF_Font TTF_Font;

namespace engine::ui {

using FontId = std::uint32_t;

// sRGB colour with straight alpha, each channel 0 … 1.
struct Color {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
    friend constexpr bool operator==(const Color&, const Color&) = default;
};

enum class JustifyText : std::uint8_t { Left, Center };
enum class LineBreak : std::uint8_t { NoWrap, WordBoundary };

// The height of a line as a multiple of the font size.
inline constexpr float kLineHeightFactor = 1.2f;

// Called with a secret span's buffer right after it was wiped, while the memory is still the
// span's, so a test can see that nothing of the secret is left. None by default.
using SecretWipeObserver = void (*)(const char* data, std::size_t size);
namespace detail {
inline std::atomic<SecretWipeObserver> secret_wipe_observer{nullptr};
}  // namespace detail
inline void set_secret_wipe_observer(SecretWipeObserver observer) { detail::secret_wipe_observer.store(observer); }

struct TextSpan {
    std::string text;  // UTF-8; "\n" starts a new line
    FontId font = 0;
    float size = 16.0f;
    Color color;
    // A secret shown in the clear (a revealed password): its runs are shaped for it alone and never
    // enter the library's cache, and its text is wiped whenever a span holding it lets go of it
    // (destroyed or assigned over), so no copy outlives the text box that shows it.
    bool secret = false;

    TextSpan() = default;
    TextSpan(std::string text, FontId font, float size, Color color = {}, bool secret = false)
        : text(std::move(text)), font(font), size(size), color(color), secret(secret) {}
    TextSpan(const TextSpan&) = default;
    // A moved-from secret keeps its flag: a short text's bytes stay in its inline buffer until it is
    // destroyed and wiped.
    TextSpan(TextSpan&&) noexcept = default;
    TextSpan& operator=(const TextSpan& other) {
        if (this != &other) {
            wipe_if_secret();
            text = other.text;
            take_attributes(other);
        }
        return *this;
    }
    TextSpan& operator=(TextSpan&& other) noexcept {
        if (this != &other) {
            wipe_if_secret();
            text = std::move(other.text);
            take_attributes(other);
        }
        return *this;
    }
    ~TextSpan() { wipe_if_secret(); }

private:
    void take_attributes(const TextSpan& other) {
        font = other.font;
        size = other.size;
        color = other.color;
        secret = other.secret;
    }
    void wipe_if_secret() noexcept {
        if (!secret || text.capacity() == 0) return;
        base::secure_wipe(text.data(), text.capacity());
        if (auto observer = detail::secret_wipe_observer.load()) observer(text.data(), text.capacity());
    }
};

struct Paragraph {
    std::vector<TextSpan> spans;
    JustifyText justify = JustifyText::Left;
    LineBreak linebreak = LineBreak::WordBoundary;
};

struct PositionedGlyph {
    FontId font = 0;  // the span's font or the fallback that has the glyph
    float size = 0.0f;
    std::uint32_t glyph = 0;
    Vec2 position;  // pen position on the baseline, relative to the text box's top-left corner
    std::uint32_t span = 0;
    std::uint32_t byte_offset = 0;  // start of the glyph's cluster in the span's text
};

struct TextLine {
    float top = 0.0f;
    float height = 0.0f;
    float baseline = 0.0f;  // relative to the text box's top
    float left = 0.0f;
    float width = 0.0f;
    std::uint32_t first_glyph = 0;
    std::uint32_t glyph_count = 0;
};

struct TextLayoutInfo {
    std::vector<PositionedGlyph> glyphs;
    std::vector<TextLine> lines;
    Vec2 size;
};

struct FontLoadError {
    std::string message;
};

// A paragraph broken into its line-break segments and shaped, ready to be measured and laid out
// at any width without shaping or breaking it again.
class PreparedText;

// Holds the loaded fonts and the caches that make measuring cheap: shaped runs per
// (font, size) and SDL_ttf handles per (font, size) for drawing.
class FontLibrary {
public:
    FontLibrary();
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // face_index picks a face of a collection (TTC).
    [[nodiscard]] base::Result<FontId, FontLoadError> load_file(const std::string& path, int face_index = 0);
    [[nodiscard]] base::Result<FontId, FontLoadError> load_bytes(std::vector<std::uint8_t> bytes, int face_index = 0);

    // The font file's bytes as loaded; null for an unknown id.
    std::shared_ptr<const std::vector<std::uint8_t>> font_data(FontId font) const;

    // Fonts tried, in order, for characters the span's font has no glyph for.
    void set_fallbacks(std::vector<FontId> fallbacks);
    bool has_glyph(FontId font, char32_t c) const;

    std::shared_ptr<const PreparedText> prepare(std::shared_ptr<const Paragraph> p);

    // The width of the text with no width limit and with the narrowest one.
    float max_content_width(const Paragraph& p);
    float min_content_width(const Paragraph& p);
    float max_content_width(const PreparedText& t);
    float min_content_width(const PreparedText& t);
    // Lines broken to fit max_width (ignored for NoWrap), aligned within box_width.
    TextLayoutInfo layout_text(const Paragraph& p, float max_width, std::optional<float> box_width = std::nullopt);
    TextLayoutInfo layout_text(const PreparedText& t, float max_width, std::optional<float> box_width = std::nullopt);

    // An SDL_ttf font of this asset at a whole pixel size, opened once; null if SDL_ttf refuses.
    TTF_Font* sdl_font(FontId font, float size);

    // Shaped runs held in the cache (runs are shaped once per font, size and text).
    std::size_t shaped_runs() const;
    // Whether the cache holds a run of this text (as shaped in one piece) at this font and size.
    bool has_shaped_run(FontId font, float size, std::string_view text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A layout leaf for a paragraph, measured once per width. The paragraph must not change under
// it: a changed text is a new text_measure handed to LayoutTree::set_measure, which marks the
// node dirty so that only it and its ancestors are laid out again.
MeasureFn text_measure(FontLibrary& fonts, std::shared_ptr<const Paragraph> paragraph);
// The same leaf for a text already prepared, which its owner may go on laying out for drawing.
MeasureFn text_measure(FontLibrary& fonts, std::shared_ptr<const PreparedText> text);

}  // namespace engine::ui
