/*
 * Draws the open and the struck-through eye into pixel buffers and checks single alpha values, the
 * buffer format and the segment counts. Four pixels cover one drawing unit and are sampled at
 * their centres, so pixel 48 lies at 48.5 / 4 = 12.125.
 */
#include "ui/widgets/eye_icon.hpp"

#include <gtest/gtest.h>

namespace tovik::ui {
namespace {

// Reads the fourth byte of a pixel in row-major RGBA: (48, 48) is byte (48 * 96 + 48) * 4 + 3 =
// 18627. Nothing checks the range, so col and row must lie inside the image.
std::uint8_t alpha(const EyeIconPixels& img, int col, int row) {
    return img.rgba[(static_cast<std::size_t>(row) * img.width + col) * 4 + 3];
}

TEST(EyeIcons, centre_pixel_is_on_the_slash_only_in_the_struck_through_eye) {
    const EyeIconPixels open = draw_eye_icon_pixels(false);
    const EyeIconPixels off = draw_eye_icon_pixels(true);
    // Pixel (48, 48) samples (12.125, 12.125): on the slash, and 2.8 units inside the open pupil ring.
    EXPECT_EQ(alpha(off, 48, 48), 255);
    EXPECT_EQ(alpha(open, 48, 48), 0);
}

TEST(EyeIcons, strokes_lie_on_the_outline_and_the_corners_stay_clear) {
    const EyeIconPixels open = draw_eye_icon_pixels(false);
    const EyeIconPixels off = draw_eye_icon_pixels(true);
    // (12, 6) is where the upper lids meet; pixel (47, 23) samples (11.875, 5.875).
    EXPECT_EQ(alpha(open, 47, 23), 255);
    EXPECT_EQ(alpha(off, 47, 23), 255);
    // The open pupil passes through (15, 12), the half pupil does not reach it.
    EXPECT_EQ(alpha(open, 59, 47), 255);
    // Pixel (59, 47) samples (14.875, 11.875), just beside that point.
    EXPECT_EQ(alpha(off, 59, 47), 0);
    for (const EyeIconPixels* img : {&open, &off}) {
        EXPECT_EQ(alpha(*img, 0, 0), 0);
        EXPECT_EQ(alpha(*img, 95, 0), 0);
    }
}

TEST(EyeIcons, images_are_96_square_white_with_coverage_alpha) {
    for (bool struck : {false, true}) {
        const EyeIconPixels img = draw_eye_icon_pixels(struck);
        ASSERT_EQ(img.width, 96);
        ASSERT_EQ(img.height, 96);
        ASSERT_EQ(img.rgba.size(), 96u * 96u * 4u);
        // One partly covered pixel is enough: a hard threshold would give only 0 and 255.
        bool soft_edge = false;
        for (std::size_t i = 0; i < img.rgba.size(); i += 4) {
            ASSERT_EQ(img.rgba[i], 255);
            ASSERT_EQ(img.rgba[i + 1], 255);
            ASSERT_EQ(img.rgba[i + 2], 255);
            soft_edge = soft_edge || (img.rgba[i + 3] > 0 && img.rgba[i + 3] < 255);
        }
        EXPECT_TRUE(soft_edge);
    }
    // Exact counts reveal a changed number of segments even where the sampled pixels agree.
    EXPECT_EQ(eye_icon_segment_count(false), 144u);
    EXPECT_EQ(eye_icon_segment_count(true), 170u);
}

}  // namespace
}  // namespace tovik::ui
