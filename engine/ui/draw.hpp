#pragma once

// Drawing the interface with SDL_RenderGeometry. Everything here is in physical pixels and knows
// nothing of the ECS: the UI plug-in turns the stacked nodes into DrawNodes and hands them to a
// UiRenderer, which batches triangles and keeps the GPU side of images and glyphs.

#include <SDL.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

#include "engine/ui/assets.hpp"
#include "engine/ui/node.hpp"

namespace engine::ui {

struct PxRect {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
    friend bool operator==(const PxRect&, const PxRect&) = default;
};

// Triangles waiting to be drawn; colours are per vertex.
struct Mesh {
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    // For rasterisers that drop vertex positions to whole pixels (SDL's software renderer): there a
    // half-pixel fringe would blur every straight edge, so straight edges stay hard and only curves
    // get a fringe, outside the shape.
    bool whole_pixel_vertices = false;
    void clear() {
        vertices.clear();
        indices.clear();
    }
};

// Radii are clamped so that no corner exceeds half of the shorter side (a full circle at most).
BorderRadius clamp_radius(BorderRadius radius, float width, float height);

// A filled rounded rectangle with an anti-aliased edge (a one-pixel fringe fading to transparent).
void add_rounded_rect(Mesh& mesh, PxRect rect, BorderRadius radius, SDL_Color color);
// The border ring inside rect: widths per side (a zero side draws nothing), inner corners following
// the outer radius less the adjacent widths.
void add_border(Mesh& mesh, PxRect rect, BorderRadius radius, Edges widths, SDL_Color color);
// A ring of `width` drawn `offset` outside rect, its corners following the radius.
void add_outline(Mesh& mesh, PxRect rect, BorderRadius radius, float width, float offset, SDL_Color color);

SDL_Color to_sdl(const Color& c, float alpha_scale = 1.0f);

// One node as drawn, in drawing order.
struct DrawNode {
    PxRect rect;                   // border box
    std::optional<SDL_Rect> clip;  // the intersection of the clipping ancestors' padding boxes
    Color background{0, 0, 0, 0};
    Color border_color{0, 0, 0, 0};
    Edges border;  // widths
    BorderRadius radius;
    float outline_width = 0.0f;
    float outline_offset = 0.0f;
    Color outline_color{0, 0, 0, 0};
    const UiImage* image = nullptr;
    const TextLayoutInfo* text = nullptr;
    Vec2 text_origin;                              // content box top-left
    const std::vector<TextSpan>* spans = nullptr;  // colours of the text's spans
    float scale = 1.0f;                            // physical pixels per logical pixel (text positions are logical)
};

class UiRenderer {
public:
    UiRenderer();
    ~UiRenderer();
    UiRenderer(UiRenderer&&) noexcept;
    UiRenderer& operator=(UiRenderer&&) noexcept;

    // Draws the nodes onto the renderer's current target, back to front.
    void draw(SDL_Renderer* renderer, std::span<const DrawNode> nodes, Fonts& fonts);

    // Textures held for images; one whose image no handle holds is destroyed at the next draw.
    std::size_t image_textures() const;
    std::size_t cached_glyphs() const;

    // A list the caller may fill each frame and pass to draw, kept to reuse its storage.
    std::vector<DrawNode>& frame_nodes() { return frame_nodes_; }

private:
    std::vector<DrawNode> frame_nodes_;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine::ui
