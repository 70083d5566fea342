#pragma once
// The two icons of the password eye button, drawn by the program: an open eye (text masked) and a
// struck-through eye (text revealed). White pixels with the stroke's coverage as alpha, 96 × 96.
#include <cstdint>
#include <vector>

namespace tovik::ui {

inline constexpr int kEyeIconSize = 96;

struct EyeIconPixels {
    int width = kEyeIconSize;
    int height = kEyeIconSize;
    std::vector<std::uint8_t> rgba;  // rows top to bottom, sRGB
};

EyeIconPixels draw_eye_icon_pixels(bool struck_through);
// Number of straight segments the outline is flattened into (144 open, 170 struck through).
std::size_t eye_icon_segment_count(bool struck_through);

}  // namespace tovik::ui
