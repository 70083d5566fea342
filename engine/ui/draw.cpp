/*
 * Turns a list of draw nodes into triangles for SDL: boxes, borders and outlines become meshes
 * with soft edges, images and glyphs become textured quads. The shape functions only append to a
 * Mesh; the renderer's state decides when that mesh is sent. For each node in turn, draw() asks
 * target() for the mesh that suits a texture and clip, and target() sends what is queued whenever
 * either changes, so painting follows node order. Glyph bitmaps, made by FreeType on first use,
 * and image textures are kept between calls until bind() meets a different renderer.
 */
#include "engine/ui/draw.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/log/log.hpp"

namespace engine::ui {

namespace {

struct Pt {
    float x;
    float y;
};

constexpr float kPi = 3.14159265358979f;

// Points per corner arc: enough that a segment stays under about two pixels.
int arc_points(float max_radius) {
    // A sharp corner needs a single point. Radius 8 gives ceil(6.28) + 1 = 8 points, seven
    // segments of about 1.8 pixels; from a radius of about 30 the cap of 24 holds and segments
    // grow longer.
    if (max_radius <= 0.0f) return 1;
    return std::clamp(static_cast<int>(std::ceil(max_radius * kPi * 0.5f / 2.0f)) + 1, 2, 24);
}

// Clockwise on screen (y down), starting at the top-left corner's arc. Each corner gets n points,
// so two contours built with the same n pair up point by point (a ring between them).
void contour(PxRect r, const float rx[4], const float ry[4], int n, std::vector<Pt>& out) {
    const Pt centres[4] = {{r.x + rx[0], r.y + ry[0]},
                           {r.x + r.w - rx[1], r.y + ry[1]},
                           {r.x + r.w - rx[2], r.y + r.h - ry[2]},
                           {r.x + rx[3], r.y + r.h - ry[3]}};
    // With y down, a growing angle turns clockwise: the top-left corner runs from its leftmost
    // point (pi) to its topmost (1.5 pi), where the top edge begins.
    const float start[4] = {kPi, 1.5f * kPi, 0.0f, 0.5f * kPi};
    for (int c = 0; c < 4; ++c) {
        for (int k = 0; k < n; ++k) {
            // A single point goes with zero radii, so its angle has no effect; the special case
            // avoids dividing by n - 1 = 0.
            const float a = start[c] + (n == 1 ? 0.25f * kPi : 0.5f * kPi * float(k) / float(n - 1));
            out.push_back({centres[c].x + rx[c] * std::cos(a), centres[c].y + ry[c] * std::sin(a)});
        }
    }
}

// Outward normals, mitred at corners; runs of coincident points (a sharp corner sampled as an arc)
// share the corner's normal.
void normals(const std::vector<Pt>& p, std::vector<Pt>& out) {
    const std::size_t n = p.size();
    out.assign(n, Pt{0, 0});
    // With fewer than three points the normals stay zero, and offsets along them move nothing.
    if (n < 3) return;
    auto same = [](Pt a, Pt b) { return std::abs(a.x - b.x) < 1e-4f && std::abs(a.y - b.y) < 1e-4f; };
    // For a clockwise contour this points outwards: the top edge runs right, dx > 0 and dy = 0,
    // which gives (0, -1), up on screen. The two points must differ, or the length is zero.
    auto edge_normal = [](Pt a, Pt b) {
        float dx = b.x - a.x, dy = b.y - a.y;
        const float len = std::sqrt(dx * dx + dy * dy);
        return Pt{dy / len, -dx / len};
    };
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t prev = (i + n - 1) % n, next = (i + 1) % n;
        // Step past points lying on this one to find the real neighbours; the guard ends the walk
        // when the whole contour has shrunk to one point.
        for (std::size_t guard = 0; guard < n && same(p[prev], p[i]); ++guard) prev = (prev + n - 1) % n;
        for (std::size_t guard = 0; guard < n && same(p[next], p[i]); ++guard) next = (next + 1) % n;
        if (same(p[prev], p[i]) || same(p[next], p[i])) continue;
        const Pt n1 = edge_normal(p[prev], p[i]);
        const Pt n2 = edge_normal(p[i], p[next]);
        // The average of two unit normals has the length of the cosine of half the turn, so
        // dividing by its square makes the mitre. At a square corner (-1, 0) and (0, -1) average
        // to (-0.5, -0.5), d2 is 0.5 and the result is (-1, -1): a step of one along it moves both
        // edges by exactly one pixel.
        Pt m{(n1.x + n2.x) * 0.5f, (n1.y + n2.y) * 0.5f};
        const float d2 = m.x * m.x + m.y * m.y;
        if (d2 > 1e-6f) {
            // The cap keeps a needle-sharp corner from throwing its vertex far away; nearly
            // opposite normals, with d2 close to zero, are not scaled at all.
            const float inv = std::min(1.0f / d2, 100.0f);
            m.x *= inv;
            m.y *= inv;
        }
        out[i] = m;
    }
}

int push(Mesh& mesh, Pt p, SDL_Color c) {
    mesh.vertices.push_back(SDL_Vertex{SDL_FPoint{p.x, p.y}, c, SDL_FPoint{0, 0}});
    return static_cast<int>(mesh.vertices.size()) - 1;
}

// The four corners must be given in order around the shape, since the two triangles share the
// diagonal from a to c.
void quad(Mesh& mesh, int a, int b, int c, int d) { mesh.indices.insert(mesh.indices.end(), {a, b, c, a, c, d}); }

void corner_radii(BorderRadius r, float rx[4], float ry[4]) {
    rx[0] = ry[0] = r.top_left;
    rx[1] = ry[1] = r.top_right;
    rx[2] = ry[2] = r.bottom_right;
    rx[3] = ry[3] = r.bottom_left;
}

float max_radius(const float rx[4], const float ry[4]) {
    float m = 0.0f;
    for (int i = 0; i < 4; ++i) m = std::max({m, rx[i], ry[i]});
    return m;
}

// Coincident points count as aligned too, which loses nothing: the band between them has no area.
bool axis_aligned(Pt a, Pt b) { return std::abs(a.x - b.x) < 1e-3f || std::abs(a.y - b.y) < 1e-3f; }

// How far the solid part is pulled in from the contour, and how wide the fading fringe is.
struct Fringe {
    // The fade reaches width - inset outside the contour. With 0.5 and 1.0 it straddles the
    // contour, half a pixel to each side; with 0.0 and 1.0 it lies wholly outside.
    float inset;
    float width;
    // Leaves out the fading band along horizontal and vertical edges, so that only curved or
    // slanted ones get it.
    bool skip_straight;
};
Fringe fringe_of(const Mesh& mesh) {
    return mesh.whole_pixel_vertices ? Fringe{0.0f, 1.0f, true} : Fringe{0.5f, 1.0f, false};
}

// Fills the ring between two paired contours, anti-aliased on both edges. Where the ring is
// thinner than a pixel it fades instead of turning inside out.
void ring(Mesh& mesh, const std::vector<Pt>& outer, const std::vector<Pt>& inner, SDL_Color color) {
    // Both contours must hold the same number of points, as point i of one is joined to point i of
    // the other. Each pair yields four vertices from outside to inside: clear, solid, solid,
    // clear.
    const Fringe f = fringe_of(mesh);
    std::vector<Pt> no, ni;
    normals(outer, no);
    normals(inner, ni);
    const std::size_t n = outer.size();
    const int base = static_cast<int>(mesh.vertices.size());
    // Same colour with zero alpha, so that the fade changes only the opacity and not the hue.
    const SDL_Color clear{color.r, color.g, color.b, 0};
    const float out = f.width - f.inset;
    for (std::size_t i = 0; i < n; ++i) {
        const float dx = outer[i].x - inner[i].x, dy = outer[i].y - inner[i].y;
        const float t = std::sqrt(dx * dx + dy * dy);
        // Where the contours are 0.4 apart, k is 0.4: an alpha of 255 becomes 102 and a half-pixel
        // inset becomes 0.2. Where they coincide, as along a border side of zero width, alpha
        // falls to 0.
        const float k = std::min(1.0f, t);
        SDL_Color c = color;
        c.a = static_cast<Uint8>(std::lround(color.a * k));
        const Pt o = outer[i], in = inner[i];
        push(mesh, {o.x + no[i].x * out, o.y + no[i].y * out}, clear);                // 4i+0
        push(mesh, {o.x - no[i].x * f.inset * k, o.y - no[i].y * f.inset * k}, c);    // 4i+1
        push(mesh, {in.x + ni[i].x * f.inset * k, in.y + ni[i].y * f.inset * k}, c);  // 4i+2
        push(mesh, {in.x - ni[i].x * out, in.y - ni[i].y * out}, clear);              // 4i+3
    }
    for (std::size_t i = 0; i < n; ++i) {
        // The last pair joins the first again, which closes the ring.
        const std::size_t j = (i + 1) % n;
        const int a = base + static_cast<int>(4 * i), b = base + static_cast<int>(4 * j);
        if (!(f.skip_straight && axis_aligned(outer[i], outer[j]))) quad(mesh, a + 0, b + 0, b + 1, a + 1);
        quad(mesh, a + 1, b + 1, b + 2, a + 2);
        if (!(f.skip_straight && axis_aligned(inner[i], inner[j]))) quad(mesh, a + 2, b + 2, b + 3, a + 3);
    }
}

}  // namespace

SDL_Color to_sdl(const Color& c, float alpha_scale) {
    // Clamping comes before the conversion, since a value outside 0 to 1 would not fit a byte; 0.5
    // becomes 128.
    auto ch = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return SDL_Color{ch(c.r), ch(c.g), ch(c.b), ch(c.a * alpha_scale)};
}

BorderRadius clamp_radius(BorderRadius r, float width, float height) {
    // Half the shorter side is the most two neighbouring corners can each take without
    // overlapping: in a box of 100 by 20 a radius of 16 becomes 10.
    const float limit = std::max(0.0f, std::min(width, height) * 0.5f);
    auto c = [&](float v) { return std::clamp(v, 0.0f, limit); };
    return {c(r.top_left), c(r.top_right), c(r.bottom_right), c(r.bottom_left)};
}

void add_rounded_rect(Mesh& mesh, PxRect rect, BorderRadius radius, SDL_Color color) {
    if (rect.w <= 0.0f || rect.h <= 0.0f || color.a == 0) return;
    radius = clamp_radius(radius, rect.w, rect.h);
    float rx[4], ry[4];
    corner_radii(radius, rx, ry);
    std::vector<Pt> pts, nrm;
    contour(rect, rx, ry, arc_points(max_radius(rx, ry)), pts);
    // A lone shape does not need paired points: drop the repeats of sharp corners.
    pts.erase(std::unique(pts.begin(), pts.end(),
                          [](Pt a, Pt b) { return std::abs(a.x - b.x) < 1e-4f && std::abs(a.y - b.y) < 1e-4f; }),
              pts.end());
    // Only neighbours in the list were compared above, so when the left side is all arc the last
    // point may still lie on the first. normals() steps over such a pair and gives both the same
    // normal.
    normals(pts, nrm);
    const Fringe f = fringe_of(mesh);
    const float out = f.width - f.inset;
    const int base = static_cast<int>(mesh.vertices.size());
    const SDL_Color clear{color.r, color.g, color.b, 0};
    for (std::size_t i = 0; i < pts.size(); ++i) {
        // Point i owns two vertices, the solid one at base + 2i and the clear one right after it;
        // the index arithmetic below relies on this.
        push(mesh, {pts[i].x - nrm[i].x * f.inset, pts[i].y - nrm[i].y * f.inset}, color);
        push(mesh, {pts[i].x + nrm[i].x * out, pts[i].y + nrm[i].y * out}, clear);
    }
    const int n = static_cast<int>(pts.size());
    // A fan from the first point fills the shape, which works because a rounded box is convex.
    // Four points give the triangles 0-2-4 and 0-4-6, counted from base.
    for (int i = 1; i + 1 < n; ++i) mesh.indices.insert(mesh.indices.end(), {base, base + 2 * i, base + 2 * (i + 1)});
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        if (f.skip_straight && axis_aligned(pts[i], pts[j])) continue;
        const int a = base + 2 * i, b = base + 2 * j;
        quad(mesh, a, b, b + 1, a + 1);
    }
}

void add_border(Mesh& mesh, PxRect rect, BorderRadius radius, Edges w, SDL_Color color) {
    if (rect.w <= 0.0f || rect.h <= 0.0f || color.a == 0) return;
    if (w.left <= 0.0f && w.right <= 0.0f && w.top <= 0.0f && w.bottom <= 0.0f) return;
    radius = clamp_radius(radius, rect.w, rect.h);
    float rx[4], ry[4];
    corner_radii(radius, rx, ry);
    // The inner arc shares its centre with the outer one, so each radius shrinks by the border
    // beside it: radius 8 with a left border of 3 and a top border of 1 leaves an ellipse of 5 by
    // 7. At zero the inner corner turns sharp.
    const float irx[4] = {std::max(0.0f, rx[0] - w.left), std::max(0.0f, rx[1] - w.right),
                          std::max(0.0f, rx[2] - w.right), std::max(0.0f, rx[3] - w.left)};
    const float iry[4] = {std::max(0.0f, ry[0] - w.top), std::max(0.0f, ry[1] - w.top),
                          std::max(0.0f, ry[2] - w.bottom), std::max(0.0f, ry[3] - w.bottom)};
    PxRect in{rect.x + w.left, rect.y + w.top, std::max(0.0f, rect.w - w.left - w.right),
              std::max(0.0f, rect.h - w.top - w.bottom)};
    // One count serves both contours, because ring() pairs them by index. It comes from the outer
    // radii, which are never smaller than the inner ones.
    const int n = arc_points(max_radius(rx, ry));
    std::vector<Pt> outer, inner;
    contour(rect, rx, ry, n, outer);
    contour(in, irx, iry, n, inner);
    ring(mesh, outer, inner, color);
}

void add_outline(Mesh& mesh, PxRect rect, BorderRadius radius, float width, float offset, SDL_Color color) {
    if (width <= 0.0f || color.a == 0) return;
    radius = clamp_radius(radius, rect.w, rect.h);
    float rx[4], ry[4];
    corner_radii(radius, rx, ry);
    // A rounded corner grows with the distance from the box; a sharp one stays sharp.
    float irx[4], iry[4], orx[4], ory[4];
    // Radius 4 with offset 2 and width 3 gives 6 inside and 9 outside. Box and radius grow
    // together, so the arcs keep the centre of the original corner and the band stays equally wide
    // around it.
    for (int i = 0; i < 4; ++i) {
        irx[i] = rx[i] > 0.0f ? rx[i] + offset : 0.0f;
        iry[i] = ry[i] > 0.0f ? ry[i] + offset : 0.0f;
        orx[i] = rx[i] > 0.0f ? rx[i] + offset + width : 0.0f;
        ory[i] = ry[i] > 0.0f ? ry[i] + offset + width : 0.0f;
    }
    const PxRect in{rect.x - offset, rect.y - offset, rect.w + 2 * offset, rect.h + 2 * offset};
    const PxRect out{in.x - width, in.y - width, in.w + 2 * width, in.h + 2 * width};
    const int n = arc_points(max_radius(orx, ory));
    std::vector<Pt> outer, inner;
    contour(out, orx, ory, n, outer);
    contour(in, irx, iry, n, inner);
    ring(mesh, outer, inner, color);
}

// ---- the renderer ------------------------------------------------------------------------------

namespace {

// Position is not part of the key: glyphs are drawn on whole pixels, so one bitmap serves each
// place where the same font, size and glyph appear.
struct GlyphKey {
    FontId font;
    std::int32_t size64;  // physical size in 1/64 pixel
    std::uint32_t glyph;
    bool operator==(const GlyphKey&) const = default;
};
struct GlyphKeyHash {
    std::size_t operator()(const GlyphKey& k) const {
        return (std::size_t(k.font) * 1000003u) ^ (std::size_t(k.size64) * 9176u) ^ std::size_t(k.glyph) * 2654435761u;
    }
};
struct GlyphEntry {
    // An index into Impl::pages, so pages may be appended but not removed or reordered while
    // entries exist.
    int page = -1;  // -1: nothing to draw (a space)
    SDL_Rect src{};
    int left = 0;  // bitmap offset from the pen position
    int top = 0;   // bitmap top above the baseline
};

struct TextureDeleter {
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;

// A page is a texture the driver keeps in memory whole, 4 bytes a texel: 256 KiB at 256 × 256 holds
// the glyphs of a screen of text in a size or two, and more text opens more pages, so a screen
// keeps about what its glyphs need. A glyph too large for such a page opens one of 512 × 512.
constexpr int kPageSize = 256;
constexpr int kAtlasSize = 512;

// Glyphs are packed in rows: shelf_y is the top of the current row, shelf_h its tallest glyph so
// far and cursor_x the next free column. Rows above are never revisited.
struct AtlasPage {
    SDL_Texture* texture = nullptr;
    int size = kAtlasSize;  // width and height
    int shelf_y = 0;
    int shelf_h = 0;
    int cursor_x = 0;
};

struct ImageTexture {
    // Weak, so that the cache does not keep an image alive; its expiry is what tells
    // collect_images() to destroy the texture.
    std::weak_ptr<detail::ImageData> image;
    SDL_Texture* texture = nullptr;
    ImageSampler sampler = ImageSampler::Nearest;
};

}  // namespace

// Holds the caches that last from one draw to the next, and the batch being gathered. All
// triangles in mesh belong to batch_texture and batch_clip, so those two change only after a
// flush.
struct UiRenderer::Impl {
    SDL_Renderer* renderer = nullptr;
    FT_Library ft = nullptr;
    // A null face marks a font that could not be opened.
    std::map<FontId, FT_Face> faces;
    // What the faces read their data from, held while they live.
    std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> face_data;
    std::unordered_map<GlyphKey, GlyphEntry, GlyphKeyHash> glyphs;
    std::vector<AtlasPage> pages;
    std::unordered_map<std::uint64_t, ImageTexture> images;
    std::vector<std::uint8_t> scratch;

    Mesh mesh;
    SDL_Texture* batch_texture = nullptr;
    std::optional<SDL_Rect> batch_clip;
    // False until the first target() call of a draw, which forces the clip to be set on SDL
    // whatever batch_clip still holds.
    bool clip_set = false;

    Impl() {
        if (FT_Init_FreeType(&ft) != 0) {
            // With no library face() returns null, each glyph is cached as blank and text is
            // skipped, while shapes and images are drawn as usual.
            ft = nullptr;
            log::error("text drawing disabled: FreeType failed to start");
        }
    }
    ~Impl() {
        // Textures belong to the SDL renderer, which frees them with itself; they may already be gone
        // here, so only FreeType is released.
        for (auto& [id, face] : faces)
            if (face) FT_Done_Face(face);
        // Must follow the faces, since closing the library destroys whatever faces it still has.
        // The font bytes in face_data are members and go last, after this body.
        if (ft) FT_Done_FreeType(ft);
    }

    // Forgets everything tied to another (or destroyed) renderer.
    void bind(SDL_Renderer* r) {
        if (r == renderer) return;
        renderer = r;
        SDL_RendererInfo info{};
        // If the query fails, the renderer is treated as one that accepts fractional vertices.
        mesh.whole_pixel_vertices = SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        // Glyph entries point into pages by index, so the two are cleared together. The FreeType
        // faces stay, as they do not depend on the renderer.
        glyphs.clear();
        pages.clear();
        images.clear();
    }

    void flush() {
        if (!mesh.indices.empty()) {
            SDL_RenderGeometry(renderer, batch_texture, mesh.vertices.data(), static_cast<int>(mesh.vertices.size()),
                               mesh.indices.data(), static_cast<int>(mesh.indices.size()));
        }
        mesh.clear();
    }

    Mesh& target(SDL_Texture* texture, const std::optional<SDL_Rect>& clip) {
        // Equal means both absent, or both present with the same rectangle; the has_value
        // comparison comes first, so batch_clip is read only when it holds one.
        const bool clip_same = clip.has_value() == batch_clip.has_value() &&
                               (!clip || (clip->x == batch_clip->x && clip->y == batch_clip->y &&
                                          clip->w == batch_clip->w && clip->h == batch_clip->h));
        if (texture != batch_texture || !clip_same || !clip_set) {
            // The queued triangles were meant for the old texture and clip, so they go out before
            // either is replaced.
            flush();
            batch_texture = texture;
            if (!clip_same || !clip_set) {
                batch_clip = clip;
                SDL_RenderSetClipRect(renderer, clip ? &*clip : nullptr);
                clip_set = true;
            }
        }
        return mesh;
    }

    SDL_Texture* image_texture(const UiImage& img) {
        const auto& data = img.image.data();
        if (!data) return nullptr;
        auto it = images.find(data->id);
        if (it == images.end()) {
            // With neither a texture nor pixels there is nothing to show, and the caller skips the
            // image.
            if (data->rgba.empty()) return nullptr;
            SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                               static_cast<int>(data->width), static_cast<int>(data->height));
            if (!t) {
                log::warn("image texture not created: {}", SDL_GetError());
                return nullptr;
            }
            // Rows are tightly packed, four bytes a pixel, hence the pitch.
            SDL_UpdateTexture(t, nullptr, data->rgba.data(), static_cast<int>(data->width * 4));
            SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
            // The texture is the image from now on.
            std::vector<std::uint8_t>().swap(data->rgba);
            // The entry starts as Nearest to agree with the scale mode set on the new texture, so
            // the check below acts only when the sampler really differs.
            it = images.emplace(data->id, ImageTexture{data, t, ImageSampler::Nearest}).first;
            SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
        }
        if (it->second.sampler != img.sampler) {
            // The mode is read when queued triangles are finally drawn: those already queued with this
            // texture must go out under the mode they were meant for.
            flush();
            // flush() hands the mesh to SDL, which may merely queue it; this call makes SDL run
            // its queue.
            SDL_RenderFlush(renderer);
            it->second.sampler = img.sampler;
            SDL_SetTextureScaleMode(it->second.texture,
                                    img.sampler == ImageSampler::Linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
        }
        return it->second.texture;
    }

    // Called before a draw gathers any triangles, so the batch cannot refer to a texture destroyed
    // here.
    void collect_images() {
        for (auto it = images.begin(); it != images.end();) {
            if (it->second.image.expired()) {
                SDL_DestroyTexture(it->second.texture);
                it = images.erase(it);
            } else {
                ++it;
            }
        }
    }

    FT_Face face(FontId font, Fonts& fonts) {
        auto it = faces.find(font);
        if (it != faces.end()) return it->second;
        FT_Face f = nullptr;
        const Fonts::Source* src = fonts.source(font);
        if (ft && src) {
            // Bytes in memory are preferred, and the path is used only without them. FreeType
            // reads such a buffer in place, which is why it is retained below.
            FT_Error err = src->bytes
                               ? FT_New_Memory_Face(ft, src->bytes->data(), static_cast<FT_Long>(src->bytes->size()),
                                                    src->face_index, &f)
                               : FT_New_Face(ft, src->path.c_str(), src->face_index, &f);
            if (err != 0) {
                log::warn("font {} cannot be rasterised (FreeType error {})", font, err);
                f = nullptr;
            }
        }
        if (f && src->bytes) face_data.push_back(src->bytes);
        // Failures are stored as well, so a broken font is tried, and warned about, only once.
        faces.emplace(font, f);
        return f;
    }

    bool place(int w, int h, int& page, SDL_Rect& at) {
        auto fits = [&](AtlasPage& p) {
            // One texel is left free after each glyph and below each row. On a page of 256, a
            // glyph 10 wide at column 250 would need 261, so it opens a new row under the tallest
            // glyph of this one.
            if (p.cursor_x + w + 1 > p.size) {
                p.shelf_y += p.shelf_h + 1;
                p.shelf_h = 0;
                p.cursor_x = 0;
            }
            if (p.shelf_y + h + 1 > p.size) return false;
            at = SDL_Rect{p.cursor_x, p.shelf_y, w, h};
            p.cursor_x += w + 1;
            p.shelf_h = std::max(p.shelf_h, h);
            return true;
        };
        // Only the newest page is tried; space left on older pages stays empty.
        if (!pages.empty() && fits(pages.back())) {
            page = static_cast<int>(pages.size()) - 1;
            return true;
        }
        if (w + 1 > kAtlasSize || h + 1 > kAtlasSize) return false;
        // Counting the free texel, a small page takes glyphs up to 255 by 255 and a large one up
        // to 511 by 511; anything bigger was refused above.
        const int size = w + 1 <= kPageSize && h + 1 <= kPageSize ? kPageSize : kAtlasSize;
        SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, size, size);
        if (!t) return false;
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
        pages.push_back(AtlasPage{t, size, 0, 0, 0});
        page = static_cast<int>(pages.size()) - 1;
        return fits(pages.back());
    }

    const GlyphEntry& glyph(const GlyphKey& key, Fonts& fonts) {
        auto it = glyphs.find(key);
        if (it != glyphs.end()) return it->second;
        GlyphEntry entry;
        // A width of 0 means the same as the height, and at 72 dots per inch a point is one pixel,
        // so size64 is read as 1/64 pixels.
        if (FT_Face f = face(key.font, fonts);
            f && FT_Set_Char_Size(f, 0, key.size64, 72, 72) == 0 &&
            FT_Load_Glyph(f, key.glyph, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) == 0 &&
            FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL) == 0) {
            const FT_Bitmap& bm = f->glyph->bitmap;
            const int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
            int page = -1;
            SDL_Rect at{};
            // A space has an empty bitmap and leaves page at -1, as does a glyph that finds no
            // room.
            if (w > 0 && h > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY && place(w, h, page, at)) {
                scratch.resize(std::size_t(w) * h * 4);
                for (int y = 0; y < h; ++y) {
                    for (int x = 0; x < w; ++x) {
                        std::uint8_t* px = &scratch[(std::size_t(y) * w + x) * 4];
                        // White texels with the coverage as alpha let the vertex colour tint the
                        // glyph, so one bitmap serves every text colour.
                        px[0] = px[1] = px[2] = 255;
                        // Rows are stepped by pitch and not by w, as FreeType may pad them.
                        px[3] = bm.buffer[y * bm.pitch + x];
                    }
                }
                // The new glyph lands on texels that no queued quad uses, so the batch need not be
                // flushed first.
                SDL_UpdateTexture(pages[page].texture, &at, scratch.data(), w * 4);
                entry.page = page;
                entry.src = at;
                entry.left = f->glyph->bitmap_left;
                entry.top = f->glyph->bitmap_top;
            }
        }
        // Blank and failed glyphs are cached too and not tried again. The reference stays valid as
        // more glyphs are added, since unordered_map does not move its elements.
        return glyphs.emplace(key, entry).first->second;
    }

    void textured_quad(Mesh& m, PxRect dst, float u0, float v0, float u1, float v1, SDL_Color c) {
        const int base = static_cast<int>(m.vertices.size());
        m.vertices.push_back({{dst.x, dst.y}, c, {u0, v0}});
        m.vertices.push_back({{dst.x + dst.w, dst.y}, c, {u1, v0}});
        m.vertices.push_back({{dst.x + dst.w, dst.y + dst.h}, c, {u1, v1}});
        m.vertices.push_back({{dst.x, dst.y + dst.h}, c, {u0, v1}});
        quad(m, base, base + 1, base + 2, base + 3);
    }

    void draw_text(const DrawNode& node, Fonts& fonts, const std::vector<TextSpan>* spans) {
        const TextLayoutInfo& info = *node.text;
        for (const PositionedGlyph& g : info.glyphs) {
            // The size is in physical pixels: 16 at a scale of 1.25 gives 1280, that is 20 pixels.
            const GlyphKey key{g.font, static_cast<std::int32_t>(std::lround(g.size * node.scale * 64.0f)), g.glyph};
            const GlyphEntry& e = glyph(key, fonts);
            if (e.page < 0) continue;
            // Without spans, or with a span index past their end, the glyph takes a
            // default-constructed Color.
            const Color color = spans && g.span < spans->size() ? (*spans)[g.span].color : Color{};
            // Glyphs sit on whole pixels: the atlas holds them at their drawn size, sampled 1:1.
            const float pen_x = std::round(node.text_origin.x * node.scale + g.position.x * node.scale);
            const float base_y = std::round(node.text_origin.y * node.scale + g.position.y * node.scale);
            // y grows downwards, so the bitmap's height above the baseline is subtracted: a
            // baseline at 40 with top 11 puts the quad at 29.
            const PxRect dst{pen_x + float(e.left), base_y - float(e.top), float(e.src.w), float(e.src.h)};
            // Turns texels into the 0 to 1 range of texture coordinates; column 64 on a page of
            // 256 becomes 0.25. Pages differ in size, so this is worked out per glyph.
            const float inv = 1.0f / static_cast<float>(pages[e.page].size);
            Mesh& m = target(pages[e.page].texture, node.clip);
            textured_quad(m, dst, e.src.x * inv, e.src.y * inv, (e.src.x + e.src.w) * inv, (e.src.y + e.src.h) * inv,
                          to_sdl(color));
        }
    }
};

UiRenderer::UiRenderer() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
UiRenderer::~UiRenderer() = default;
// A moved-from renderer has no Impl, so it may only be assigned to or destroyed.
UiRenderer::UiRenderer(UiRenderer&&) noexcept = default;
UiRenderer& UiRenderer::operator=(UiRenderer&&) noexcept = default;

std::size_t UiRenderer::image_textures() const { return impl_->images.size(); }
// Includes blank entries, such as spaces, which take no room on a page.
std::size_t UiRenderer::cached_glyphs() const { return impl_->glyphs.size(); }

void UiRenderer::draw(SDL_Renderer* renderer, std::span<const DrawNode> nodes, Fonts& fonts) {
    Impl& d = *impl_;
    d.bind(renderer);
    d.collect_images();
    // SDL's clip may have changed since the last draw, so the first target() call has to set it
    // again.
    d.clip_set = false;
    d.batch_texture = nullptr;
    d.mesh.clear();
    for (const DrawNode& node : nodes) {
        // Within a node the layers go from back to front: background, image, border, outline,
        // text.
        if (node.background.a > 0.0f)
            add_rounded_rect(d.target(nullptr, node.clip), node.rect, node.radius, to_sdl(node.background));
        if (node.image) {
            if (SDL_Texture* t = d.image_texture(*node.image)) {
                // Flipped, u runs from 1 to 0 across the quad, which mirrors the image without
                // touching its texture.
                const float u0 = node.image->flip_x ? 1.0f : 0.0f;
                d.textured_quad(d.target(t, node.clip), node.rect, u0, 0.0f, 1.0f - u0, 1.0f, to_sdl(node.image->tint));
            }
        }
        if (node.border_color.a > 0.0f)
            add_border(d.target(nullptr, node.clip), node.rect, node.radius, node.border, to_sdl(node.border_color));
        if (node.outline_width > 0.0f && node.outline_color.a > 0.0f)
            add_outline(d.target(nullptr, node.clip), node.rect, node.radius, node.outline_width, node.outline_offset,
                        to_sdl(node.outline_color));
        if (node.text) d.draw_text(node, fonts, node.spans);
    }
    // The last batch has no later change to push it out, and it must be sent before the clip is
    // lifted.
    d.flush();
    SDL_RenderSetClipRect(renderer, nullptr);
}

}  // namespace engine::ui
