#include "engine/ui/text.hpp"

#include "base/secret.hpp"
#include "base/utf8.hpp"

#include <SDL.h>
#include <SDL_ttf.h>
#include <hb.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

namespace engine::ui {

namespace {

struct HbBlobDeleter {
    void operator()(hb_blob_t* b) const { hb_blob_destroy(b); }
};
struct HbFaceDeleter {
    void operator()(hb_face_t* f) const { hb_face_destroy(f); }
};
struct HbFontDeleter {
    void operator()(hb_font_t* f) const { hb_font_destroy(f); }
};
struct HbBufferDeleter {
    void operator()(hb_buffer_t* b) const { hb_buffer_destroy(b); }
};
struct TtfFontDeleter {
    void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
};
struct BreakDeleter {
    void operator()(UBreakIterator* b) const { ubrk_close(b); }
};
struct UTextDeleter {
    void operator()(UText* t) const { utext_close(t); }
};

bool is_collapsible_space(char c) { return c == ' ' || c == '\t'; }

struct ShapedGlyph {
    std::uint32_t glyph;
    float advance;  // at the run's size, in logical pixels
    float x_offset;
    float y_offset;
    std::uint32_t cluster;  // byte offset in the shaped text
};

struct Shaped {
    // The glyphs spell the text out: a secret's run wipes them when it goes.
    std::vector<ShapedGlyph, base::WipingAllocator<ShapedGlyph>> glyphs;
    float width = 0.0f;
};

struct ShapeKey {
    FontId font;
    float size;
    std::string text;
    bool operator==(const ShapeKey&) const = default;
};

struct ShapeKeyHash {
    std::size_t operator()(const ShapeKey& k) const {
        std::uint32_t bits;
        std::memcpy(&bits, &k.size, sizeof bits);
        return std::hash<std::string>{}(k.text) ^ (std::size_t{k.font} * 0x9E3779B97F4A7C15ull) ^
               (std::size_t{bits} << 1);
    }
};

// A piece of a segment: consecutive glyphs of one shaped run (one span, one font).
struct Piece {
    std::uint32_t span;
    std::uint32_t byte_start;  // of the run, in the span's text; glyph clusters count from it
    FontId font;
    float size;
    const Shaped* shaped;
    std::uint32_t first_glyph;
    std::uint32_t end_glyph;
};

// A span's text, or the part of it that one font draws, shaped as a whole so that kerning
// across spaces is kept, as a browser shapes a run before it breaks it into lines.
struct Run {
    std::uint32_t span;
    std::size_t begin;  // paragraph offsets
    std::size_t end;
    std::uint32_t span_offset;  // where the run starts in its span's text
    FontId font;
    std::shared_ptr<const Shaped> shaped;
};

// The text between two break opportunities: its visible part, then the spaces that hang at a
// line end and do not count toward the line's width.
struct Segment {
    std::vector<Piece> body;
    std::vector<Piece> spaces;
    float body_width = 0.0f;
    float space_width = 0.0f;
    bool hard_break = false;
    std::uint32_t span = 0;  // span the segment starts in
};

// Above this many shaped runs the cache starts again, so a text that keeps changing cannot
// grow it without bound.
constexpr std::size_t kShapeCacheLimit = 20000;

}  // namespace

struct FontLibrary::Impl {
    struct Face {
        // Shared with whoever else reads the font (the renderer's rasteriser): one copy in memory.
        std::shared_ptr<const std::vector<std::uint8_t>> bytes;
        int index = 0;
        std::unique_ptr<hb_blob_t, HbBlobDeleter> blob;
        std::unique_ptr<hb_face_t, HbFaceDeleter> face;
        std::unique_ptr<hb_font_t, HbFontDeleter> font;  // scaled to font units
        float upem = 1000.0f;
        float ascender = 0.0f;   // font units, positive up
        float descender = 0.0f;  // font units, positive down
        std::map<int, std::unique_ptr<TTF_Font, TtfFontDeleter>> sdl;
    };

    std::vector<std::unique_ptr<Face>> faces;
    std::vector<FontId> fallbacks;
    // Prepared texts hold their runs, so clearing the cache never pulls a run from under one.
    std::unordered_map<ShapeKey, std::shared_ptr<const Shaped>, ShapeKeyHash> shape_cache;
    std::unique_ptr<hb_buffer_t, HbBufferDeleter> buffer{hb_buffer_create()};
    std::unique_ptr<UBreakIterator, BreakDeleter> breaker;
    // SDL_ttf starts at the first font asked of it: most programs never draw through it.
    bool ttf_tried = false;
    bool ttf_ready = false;

    bool has_glyph(FontId f, char32_t c) const {
        hb_codepoint_t g = 0;
        return f < faces.size() && hb_font_get_nominal_glyph(faces[f]->font.get(), c, &g) != 0;
    }

    FontId font_for(FontId primary, char32_t c) const {
        if (c == ' ' || c == '\t' || c == '\n' || has_glyph(primary, c)) return primary;
        for (FontId f : fallbacks)
            if (has_glyph(f, c)) return f;
        return primary;
    }

    std::shared_ptr<const Shaped> shape(FontId font, float size, std::string_view text, bool secret) {
        if (secret) {
            auto run = std::make_shared<const Shaped>(shape_uncached(font, size, text));
            // The shaping buffer still holds the secret's glyphs.
            unsigned count = 0;
            hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer.get(), &count);
            if (count > 0) base::secure_wipe(info, count * sizeof *info);
            hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer.get(), &count);
            if (count > 0) base::secure_wipe(pos, count * sizeof *pos);
            hb_buffer_clear_contents(buffer.get());
            return run;
        }
        ShapeKey key{font, size, std::string(text)};
        if (auto it = shape_cache.find(key); it != shape_cache.end()) return it->second;
        return shape_cache.emplace(std::move(key), std::make_shared<const Shaped>(shape_uncached(font, size, text)))
            .first->second;
    }

    Shaped shape_uncached(FontId font, float size, std::string_view text) {
        const Face& f = *faces[font];
        hb_buffer_t* buf = buffer.get();
        hb_buffer_clear_contents(buf);
        hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
        hb_buffer_guess_segment_properties(buf);
        hb_shape(f.font.get(), buf, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
        const float scale = size / f.upem;
        Shaped s;
        s.glyphs.reserve(count);
        for (unsigned i = 0; i < count; ++i) {
            ShapedGlyph g{info[i].codepoint, static_cast<float>(pos[i].x_advance) * scale,
                          static_cast<float>(pos[i].x_offset) * scale, static_cast<float>(pos[i].y_offset) * scale,
                          info[i].cluster};
            s.width += g.advance;
            s.glyphs.push_back(g);
        }
        return s;
    }

    std::vector<Run> runs(const Paragraph& p, const std::vector<std::size_t>& span_start) {
        std::vector<Run> out;
        for (std::uint32_t si = 0; si < p.spans.size(); ++si) {
            const TextSpan& span = p.spans[si];
            // A span whose font never loaded takes no space and draws nothing rather than failing.
            if (span.font >= faces.size()) continue;
            const std::string_view text(span.text);
            std::size_t i = 0, run_start = 0;
            FontId run_font = span.font;
            auto flush = [&](std::size_t stop) {
                if (stop > run_start)
                    out.push_back({si, span_start[si] + run_start, span_start[si] + stop,
                                   static_cast<std::uint32_t>(run_start), run_font,
                                   shape(run_font, span.size, text.substr(run_start, stop - run_start), span.secret)});
            };
            while (i < text.size()) {
                const std::size_t here = i;
                const FontId f = font_for(span.font, base::utf8::decode_or_replacement(text, i));
                if (here == 0) {
                    run_font = f;
                } else if (f != run_font) {
                    flush(here);
                    run_start = here;
                    run_font = f;
                }
            }
            flush(text.size());
        }
        return out;
    }

    // The glyphs of [begin, end) of the paragraph, as pieces of the runs; returns their width.
    static float add_pieces(const std::vector<Run>& runs, const Paragraph& p, std::size_t begin, std::size_t end,
                            std::vector<Piece>& out) {
        float width = 0.0f;
        if (begin >= end) return width;
        for (const Run& r : runs) {
            if (r.end <= begin || r.begin >= end) continue;
            const auto& glyphs = r.shaped->glyphs;
            // Clusters ascend in left-to-right text.
            auto cluster_at = [&](std::size_t offset) {
                return static_cast<std::uint32_t>(
                    std::lower_bound(glyphs.begin(), glyphs.end(), offset - r.begin,
                                     [](const ShapedGlyph& g, std::size_t o) { return g.cluster < o; }) -
                    glyphs.begin());
            };
            const std::uint32_t g0 = begin <= r.begin ? 0u : cluster_at(begin);
            const std::uint32_t g1 = end >= r.end ? static_cast<std::uint32_t>(glyphs.size()) : cluster_at(end);
            if (g0 >= g1) continue;
            for (std::uint32_t g = g0; g < g1; ++g) width += glyphs[g].advance;
            out.push_back({r.span, r.span_offset, r.font, p.spans[r.span].size, r.shaped.get(), g0, g1});
        }
        return width;
    }

    std::shared_ptr<PreparedText> prepare(std::shared_ptr<const Paragraph> paragraph);

    std::vector<Segment> segments(const Paragraph& p, std::vector<Run>& shaped_runs) {
        // The whole text in one piece, as a span: wiped on the way out when a part of it is secret.
        TextSpan whole;
        std::string& all = whole.text;
        std::vector<std::size_t> span_start;
        std::size_t length = 0;
        for (const TextSpan& s : p.spans) {
            length += s.text.size();
            whole.secret = whole.secret || s.secret;
        }
        all.reserve(length);
        for (const TextSpan& s : p.spans) {
            span_start.push_back(all.size());
            all += s.text;
        }
        std::vector<std::pair<std::size_t, bool>> breaks;  // end offset, hard
        if (p.linebreak == LineBreak::WordBoundary && !all.empty()) {
            UErrorCode status = U_ZERO_ERROR;
            // Normal strictness, as browsers use by default: a line may break before small kana and
            // the prolonged sound mark.
            if (!breaker) breaker.reset(ubrk_open(UBRK_LINE, "@lb=normal", nullptr, 0, &status));
            std::unique_ptr<UText, UTextDeleter> ut(
                utext_openUTF8(nullptr, all.data(), static_cast<std::int64_t>(all.size()), &status));
            if (breaker && U_SUCCESS(status)) {
                ubrk_setUText(breaker.get(), ut.get(), &status);
                for (std::int32_t b = ubrk_next(breaker.get()); b != UBRK_DONE; b = ubrk_next(breaker.get())) {
                    const std::int32_t rule = ubrk_getRuleStatus(breaker.get());
                    const bool hard = rule >= UBRK_LINE_HARD && rule < UBRK_LINE_HARD_LIMIT;
                    breaks.emplace_back(static_cast<std::size_t>(b),
                                        hard && b > 0 && all[static_cast<std::size_t>(b) - 1] == '\n');
                }
                // The break iterator keeps a pointer to the text; detach it before the text goes.
                ubrk_setText(breaker.get(), nullptr, 0, &status);
            }
        }
        if (breaks.empty() || p.linebreak == LineBreak::NoWrap) {
            breaks.clear();
            for (std::size_t i = 0; i < all.size(); ++i)
                if (all[i] == '\n') breaks.emplace_back(i + 1, true);
            if (breaks.empty() || breaks.back().first != all.size()) breaks.emplace_back(all.size(), false);
        }
        if (shape_cache.size() >= kShapeCacheLimit) shape_cache.clear();
        shaped_runs = runs(p, span_start);
        std::vector<Segment> out;
        std::size_t begin = 0;
        for (auto [end, hard] : breaks) {
            Segment seg;
            seg.hard_break = hard;
            std::size_t body_end = hard ? end - 1 : end;
            std::size_t visible_end = body_end;
            if (p.linebreak == LineBreak::WordBoundary)
                while (visible_end > begin && is_collapsible_space(all[visible_end - 1])) --visible_end;
            for (std::uint32_t si = 0; si < p.spans.size(); ++si)
                if (span_start[si] <= begin) seg.span = si;
            seg.body_width = add_pieces(shaped_runs, p, begin, visible_end, seg.body);
            seg.space_width = add_pieces(shaped_runs, p, visible_end, body_end, seg.spaces);
            out.push_back(std::move(seg));
            begin = end;
        }
        return out;
    }

    // Ascent and descent of a span's font in whole pixels, as browsers round them before the
    // line box is built.
    std::pair<float, float> metrics(FontId font, float size) const {
        if (font >= faces.size()) return {0.0f, 0.0f};
        const Face& f = *faces[font];
        return {std::round(f.ascender * size / f.upem), std::round(f.descender * size / f.upem)};
    }
};

class PreparedText {
public:
    std::shared_ptr<const Paragraph> paragraph;
    std::vector<Run> runs;
    std::vector<Segment> segments;
    float max_content = 0.0f;
    float min_content = 0.0f;
};

std::shared_ptr<PreparedText> FontLibrary::Impl::prepare(std::shared_ptr<const Paragraph> paragraph) {
    auto t = std::make_shared<PreparedText>();
    t->paragraph = std::move(paragraph);
    t->segments = segments(*t->paragraph, t->runs);
    return t;
}

FontLibrary::FontLibrary() : impl_(std::make_unique<Impl>()) {}

FontLibrary::~FontLibrary() {
    for (auto& f : impl_->faces) f->sdl.clear();
    if (impl_->ttf_ready) TTF_Quit();
}

base::Result<FontId, FontLoadError> FontLibrary::load_file(const std::string& path, int face_index) {
    std::unique_ptr<SDL_RWops, int (*)(SDL_RWops*)> rw(SDL_RWFromFile(path.c_str(), "rb"), SDL_RWclose);
    if (!rw) return base::unexpected(FontLoadError{"cannot open font file " + path + ": " + SDL_GetError()});
    const Sint64 size = SDL_RWsize(rw.get());
    if (size <= 0) return base::unexpected(FontLoadError{"empty or unreadable font file " + path});
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (SDL_RWread(rw.get(), bytes.data(), 1, bytes.size()) != bytes.size())
        return base::unexpected(FontLoadError{"cannot read font file " + path});
    return load_bytes(std::move(bytes), face_index);
}

base::Result<FontId, FontLoadError> FontLibrary::load_bytes(std::vector<std::uint8_t> bytes, int face_index) {
    auto face = std::make_unique<Impl::Face>();
    face->bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    face->index = face_index;
    face->blob.reset(hb_blob_create(reinterpret_cast<const char*>(face->bytes->data()),
                                    static_cast<unsigned>(face->bytes->size()), HB_MEMORY_MODE_READONLY, nullptr,
                                    nullptr));
    if (face_index < 0 || static_cast<unsigned>(face_index) >= hb_face_count(face->blob.get()))
        return base::unexpected(FontLoadError{"no face " + std::to_string(face_index) + " in the font data"});
    face->face.reset(hb_face_create(face->blob.get(), static_cast<unsigned>(face_index)));
    if (hb_face_get_glyph_count(face->face.get()) == 0)
        return base::unexpected(FontLoadError{"the data holds no glyphs"});
    face->font.reset(hb_font_create(face->face.get()));
    const unsigned upem = hb_face_get_upem(face->face.get());
    face->upem = static_cast<float>(upem);
    hb_font_set_scale(face->font.get(), static_cast<int>(upem), static_cast<int>(upem));
    hb_font_extents_t ext{};
    hb_font_get_h_extents(face->font.get(), &ext);
    face->ascender = static_cast<float>(ext.ascender);
    face->descender = static_cast<float>(-ext.descender);
    impl_->faces.push_back(std::move(face));
    return static_cast<FontId>(impl_->faces.size() - 1);
}

std::shared_ptr<const std::vector<std::uint8_t>> FontLibrary::font_data(FontId font) const {
    return font < impl_->faces.size() ? impl_->faces[font]->bytes : nullptr;
}

void FontLibrary::set_fallbacks(std::vector<FontId> fallbacks) { impl_->fallbacks = std::move(fallbacks); }

bool FontLibrary::has_glyph(FontId font, char32_t c) const { return impl_->has_glyph(font, c); }

std::size_t FontLibrary::shaped_runs() const { return impl_->shape_cache.size(); }

bool FontLibrary::has_shaped_run(FontId font, float size, std::string_view text) const {
    return impl_->shape_cache.contains(ShapeKey{font, size, std::string(text)});
}

std::shared_ptr<const PreparedText> FontLibrary::prepare(std::shared_ptr<const Paragraph> p) {
    auto t = impl_->prepare(std::move(p));
    t->max_content = layout_text(*t, std::numeric_limits<float>::infinity()).size.x;
    t->min_content = t->max_content;
    if (t->paragraph->linebreak == LineBreak::WordBoundary) {
        t->min_content = 0.0f;
        for (const Segment& s : t->segments) t->min_content = std::max(t->min_content, s.body_width);
    }
    return t;
}

float FontLibrary::max_content_width(const PreparedText& t) { return t.max_content; }
float FontLibrary::min_content_width(const PreparedText& t) { return t.min_content; }

float FontLibrary::max_content_width(const Paragraph& p) {
    return max_content_width(*prepare(std::make_shared<const Paragraph>(p)));
}

float FontLibrary::min_content_width(const Paragraph& p) {
    return min_content_width(*prepare(std::make_shared<const Paragraph>(p)));
}

TextLayoutInfo FontLibrary::layout_text(const Paragraph& p, float max_width, std::optional<float> box_width) {
    return layout_text(*impl_->prepare(std::make_shared<const Paragraph>(p)), max_width, box_width);
}

TextLayoutInfo FontLibrary::layout_text(const PreparedText& t, float max_width, std::optional<float> box_width) {
    TextLayoutInfo info;
    const Paragraph& p = *t.paragraph;
    if (p.spans.empty()) return info;
    const std::vector<Segment>& segs = t.segments;
    const bool wrap = p.linebreak == LineBreak::WordBoundary;
    // Greedy line filling. Widths agree with a browser's only to a few hundredths of a pixel, so
    // a word that overshoots the limit by less than that still fits, as it does there.
    constexpr float kEpsilon = 1.0f / 32.0f;
    struct LineSegs {
        std::size_t first = 0, count = 0;
        float width = 0.0f;
        bool soft_wrap = false;
    };
    std::vector<LineSegs> lines;
    std::size_t i = 0;
    bool any_text = false;
    for (const TextSpan& s : p.spans) any_text = any_text || !s.text.empty();
    if (!any_text) return info;
    while (i < segs.size()) {
        LineSegs line{i, 0, 0.0f};
        float pen = 0.0f;
        bool soft_wrap = false;
        while (i < segs.size()) {
            const Segment& s = segs[i];
            if (wrap && line.count > 0 && pen + s.body_width > max_width + kEpsilon) {
                soft_wrap = true;
                break;
            }
            line.width = pen + s.body_width;
            pen += s.body_width + s.space_width;
            ++line.count;
            ++i;
            if (s.hard_break) break;
        }
        // Spaces hang only where the line wrapped; before a line break or at the end they count,
        // as they do in a browser's pre-wrap text.
        if (!soft_wrap) line.width = pen;
        line.soft_wrap = soft_wrap;
        lines.push_back(line);
    }
    // A break after the last character opens no further line; the one before it still ended.
    float box_w = 0.0f;
    for (const LineSegs& l : lines) box_w = std::max(box_w, l.width);
    const float align_w = box_width.value_or(box_w);

    const auto [strut_a, strut_d] = impl_->metrics(p.spans[0].font, p.spans[0].size);
    const float strut_size = p.spans[0].size;
    float top = 0.0f;
    for (const LineSegs& l : lines) {
        // The line box encloses every inline box on it (and the paragraph's own strut), each of
        // line height 1.2 × its size with the leading split above and below its glyphs; the part
        // above is floored to a whole pixel, as browsers do, which decides the height of lines
        // that mix fonts.
        auto box = [](float a, float d, float size) {
            const float line_height = kLineHeightFactor * size;
            const float above = a + std::floor((line_height - (a + d)) * 0.5f);
            return std::pair{-above, line_height - above};
        };
        auto [lo, hi] = box(strut_a, strut_d, strut_size);
        for (std::size_t k = l.first; k < l.first + l.count; ++k) {
            for (const auto* list : {&segs[k].body, &segs[k].spaces})
                for (const Piece& pc : *list) {
                    const TextSpan& sp = p.spans[pc.span];
                    const auto [a, d] = impl_->metrics(sp.font, sp.size);
                    const auto [b0, b1] = box(a, d, sp.size);
                    lo = std::min(lo, b0);
                    hi = std::max(hi, b1);
                }
        }
        TextLine line;
        line.top = top;
        line.height = hi - lo;
        line.baseline = top - lo;
        line.width = l.width;
        line.left = p.justify == JustifyText::Center ? (align_w - l.width) * 0.5f : 0.0f;
        line.first_glyph = static_cast<std::uint32_t>(info.glyphs.size());
        float pen = line.left;
        for (std::size_t k = l.first; k < l.first + l.count; ++k) {
            const bool last = k + 1 == l.first + l.count;
            for (const auto* list : {&segs[k].body, &segs[k].spaces}) {
                if (last && list == &segs[k].spaces && l.soft_wrap) break;  // hanging spaces are not drawn
                for (const Piece& pc : *list) {
                    for (std::uint32_t gi = pc.first_glyph; gi < pc.end_glyph; ++gi) {
                        const ShapedGlyph& g = pc.shaped->glyphs[gi];
                        info.glyphs.push_back({pc.font, pc.size, g.glyph,
                                               Vec2{pen + g.x_offset, line.baseline - g.y_offset}, pc.span,
                                               pc.byte_start + g.cluster});
                        pen += g.advance;
                    }
                }
            }
        }
        line.glyph_count = static_cast<std::uint32_t>(info.glyphs.size()) - line.first_glyph;
        info.lines.push_back(line);
        top += line.height;
    }
    info.size = {box_w, top};
    return info;
}

TTF_Font* FontLibrary::sdl_font(FontId font, float size) {
    if (!impl_->ttf_tried) {
        impl_->ttf_tried = true;
        impl_->ttf_ready = TTF_Init() == 0;
    }
    if (!impl_->ttf_ready || font >= impl_->faces.size()) return nullptr;
    Impl::Face& f = *impl_->faces[font];
    const int px = std::max(1, static_cast<int>(std::lround(size)));
    auto& slot = f.sdl[px];
    if (!slot) {
        SDL_RWops* rw = SDL_RWFromConstMem(f.bytes->data(), static_cast<int>(f.bytes->size()));
        if (rw == nullptr) return nullptr;
        slot.reset(TTF_OpenFontIndexRW(rw, 1, px, f.index));
        if (slot) TTF_SetFontHinting(slot.get(), TTF_HINTING_LIGHT_SUBPIXEL);
    }
    return slot.get();
}

namespace {

struct MeasureState {
    std::shared_ptr<const Paragraph> paragraph;
    std::shared_ptr<const PreparedText> text;      // prepared at the first measurement
    std::vector<std::pair<float, float>> heights;  // width → height, a few recent ones
};

MeasureFn measure_of(FontLibrary& fonts, std::shared_ptr<MeasureState> state) {
    return [&fonts, state](std::optional<float> known_width, AvailableSpace avail) -> Vec2 {
        if (!state->text) state->text = fonts.prepare(state->paragraph);
        const PreparedText& t = *state->text;
        const float max_w = fonts.max_content_width(t), min_w = fonts.min_content_width(t);
        float w;
        if (known_width) {
            w = *known_width;
        } else if (avail.kind == AvailableSpace::Kind::MaxContent) {
            w = max_w;
        } else if (avail.kind == AvailableSpace::Kind::MinContent) {
            w = min_w;
        } else {
            w = max_w <= avail.value ? max_w : std::max(min_w, avail.value);
        }
        for (const auto& [cw, ch] : state->heights)
            if (cw == w) return {w, ch};
        const float h = fonts.layout_text(t, w).size.y;
        if (state->heights.size() >= 4) state->heights.erase(state->heights.begin());
        state->heights.emplace_back(w, h);
        return {w, h};
    };
}

}  // namespace

MeasureFn text_measure(FontLibrary& fonts, std::shared_ptr<const Paragraph> paragraph) {
    auto state = std::make_shared<MeasureState>();
    state->paragraph = std::move(paragraph);
    return measure_of(fonts, std::move(state));
}

MeasureFn text_measure(FontLibrary& fonts, std::shared_ptr<const PreparedText> text) {
    auto state = std::make_shared<MeasureState>();
    state->text = std::move(text);
    return measure_of(fonts, std::move(state));
}

}  // namespace engine::ui
