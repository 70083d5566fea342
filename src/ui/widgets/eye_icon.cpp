/*
 * Draws the eye as strokes: the outline is flattened into straight segments on a 24-unit grid,
 * then each pixel's distance to the nearest segment becomes its alpha. One grid unit covers four
 * pixels. Pixels and segment count both come from segments(), so they agree.
 */
#include "ui/widgets/eye_icon.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tovik::ui {
namespace {

struct P {
    float x, y;
};
struct Seg {
    P a, b;
};

// Cubic Bézier curve cut into 24 chords. At i = 24 the weights are 0, 0, 0 and 1, so the last
// chord ends on p3 and the next curve can start there without a gap.
void curve(std::vector<Seg>& out, P p0, P p1, P p2, P p3) {
    P prev = p0;
    for (int i = 1; i <= 24; ++i) {
        const float t = static_cast<float>(i) / 24.0f;
        const float u = 1.0f - t;
        const float b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
        const P q{b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x, b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y};
        out.push_back({prev, q});
        prev = q;
    }
}

// 48 steps of `step` radians on the pupil's circle (radius 3 around (12, 12)) from `start_angle`.
void arc(std::vector<Seg>& out, P start, float start_angle, float step) {
    P prev = start;
    for (int i = 1; i <= 48; ++i) {
        const float a = start_angle + static_cast<float>(i) * step;
        const P q{12.0f + 3.0f * std::cos(a), 12.0f + 3.0f * std::sin(a)};
        out.push_back({prev, q});
        prev = q;
    }
}

std::vector<Seg> segments(bool struck) {
    std::vector<Seg> s;
    constexpr float pi = std::numbers::pi_v<float>;
    if (!struck) {
        curve(s, {2.5f, 12}, {3.5f, 10}, {7, 6}, {12, 6});
        curve(s, {12, 6}, {17, 6}, {20.5f, 10}, {21.5f, 12});
        curve(s, {21.5f, 12}, {20.5f, 14}, {17, 18}, {12, 18});
        curve(s, {12, 18}, {7, 18}, {3.5f, 14}, {2.5f, 12});
        // The start point must be the circle's point at start_angle, here angle 0, or the first
        // chord would cut across the ring.
        arc(s, {15, 12}, 0.0f, 2.0f * pi / 48.0f);
        return s;
    }
    s.push_back({{3, 3}, {21, 21}});
    s.push_back({{10.6f, 6.2f}, {12, 6}});
    curve(s, {12, 6}, {17, 6}, {20.5f, 10}, {21.5f, 12});
    curve(s, {21.5f, 12}, {21, 13}, {19.9f, 14.6f}, {18.3f, 15.9f});
    curve(s, {6.5f, 7.6f}, {4.6f, 8.9f}, {3.2f, 10.7f}, {2.5f, 12});
    curve(s, {2.5f, 12}, {3.5f, 14}, {7, 18}, {12, 18});
    curve(s, {12, 18}, {13.6f, 18}, {15, 17.6f}, {16.3f, 17});
    const float r = 3.0f / std::sqrt(2.0f);
    // Starts on the slash at 225 degrees and turns back 180 degrees to 45, again on the slash.
    // With y pointing down, this keeps the lower-left half of the ring.
    arc(s, {12 - r, 12 - r}, 5.0f * pi / 4.0f, -pi / 48.0f);
    return s;
}

float distance(P p, const Seg& s) {
    const float dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
    // The floor keeps a segment of zero length from dividing by zero.
    const float len2 = std::max(dx * dx + dy * dy, 1.1920929e-7f);
    // Clamping to the segment's ends measures to the nearest end point beyond them, which gives
    // strokes round caps.
    const float t = std::clamp(((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / len2, 0.0f, 1.0f);
    const float cx = s.a.x + t * dx - p.x, cy = s.a.y + t * dy - p.y;
    return std::sqrt(cx * cx + cy * cy);
}

}  // namespace

std::size_t eye_icon_segment_count(bool struck_through) { return segments(struck_through).size(); }

EyeIconPixels draw_eye_icon_pixels(bool struck_through) {
    const std::vector<Seg> segs = segments(struck_through);
    EyeIconPixels img;
    img.rgba.resize(static_cast<std::size_t>(kEyeIconSize) * kEyeIconSize * 4);
    for (int row = 0; row < kEyeIconSize; ++row) {
        for (int col = 0; col < kEyeIconSize; ++col) {
            // Samples the pixel's centre: column 0 lies at 0.125 and column 95 at 23.875.
            const P p{(static_cast<float>(col) + 0.5f) * 0.25f, (static_cast<float>(row) + 0.5f) * 0.25f};
            float d = INFINITY;
            for (const Seg& s : segs) d = std::min(d, distance(p, s));
            // The stroke reaches 0.9 units to each side, with an edge one pixel wide: distance
            // 0.775 gives 1, 0.9 gives 0.5 and 1.025 gives 0.
            const float coverage = std::clamp(0.5f - 4.0f * (d - 0.9f), 0.0f, 1.0f);
            std::uint8_t* px = &img.rgba[(static_cast<std::size_t>(row) * kEyeIconSize + col) * 4];
            px[0] = px[1] = px[2] = 255;
            px[3] = static_cast<std::uint8_t>(std::lround(coverage * 255.0f));
        }
    }
    return img;
}

}  // namespace tovik::ui
