#include "engine/image/image.hpp"

#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <fstream>
#include <iterator>

namespace {

using engine::image::Image;

std::vector<std::uint8_t> encode(const Image& img, bool jpeg) {
    std::vector<std::uint8_t> out;
    auto sink = [](void* ctx, void* data, int size) {
        auto* v = static_cast<std::vector<std::uint8_t>*>(ctx);
        v->insert(v->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    };
    const int w = static_cast<int>(img.width), h = static_cast<int>(img.height);
    if (jpeg) {
        stbi_write_jpg_to_func(sink, &out, w, h, 4, img.rgba.data(), 95);
    } else {
        stbi_write_png_to_func(sink, &out, w, h, 4, img.rgba.data(), w * 4);
    }
    return out;
}

Image filled(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> px) {
    Image img{w, h, {}};
    for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) img.rgba.insert(img.rgba.end(), px.begin(), px.end());
    return img;
}

TEST(Image, png_and_jpeg_decode_to_rgba_and_other_formats_are_refused) {
    const Image src = filled(3, 2, {10, 200, 30, 128});
    auto png = engine::image::decode_image(encode(src, false));
    ASSERT_TRUE(std::holds_alternative<Image>(png));
    EXPECT_EQ(std::get<Image>(png).rgba, src.rgba);

    auto jpg = engine::image::decode_image(encode(filled(8, 8, {200, 100, 50, 255}), true));
    ASSERT_TRUE(std::holds_alternative<Image>(jpg));
    EXPECT_EQ(std::get<Image>(jpg).width, 8u);
    EXPECT_NEAR(std::get<Image>(jpg).rgba[0], 200, 4);
    EXPECT_EQ(std::get<Image>(jpg).rgba[3], 255);

    const std::vector<std::uint8_t> gif{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'};
    EXPECT_TRUE(std::holds_alternative<std::string>(engine::image::decode_image(gif)));
    EXPECT_TRUE(std::holds_alternative<std::string>(engine::image::decode_image({})));
    auto truncated = encode(src, false);
    truncated.resize(truncated.size() / 2);
    EXPECT_TRUE(std::holds_alternative<std::string>(engine::image::decode_image(truncated)));
}

TEST(Image, sizes_over_the_limit_are_refused_before_decoding) {
    EXPECT_TRUE(std::holds_alternative<Image>(engine::image::decode_image(encode(filled(8192, 1, {0, 0, 0, 0}), false))));
    auto wide = engine::image::decode_image(encode(filled(8193, 1, {0, 0, 0, 0}), false));
    ASSERT_TRUE(std::holds_alternative<std::string>(wide));
    EXPECT_NE(std::get<std::string>(wide).find("too large"), std::string::npos);
    EXPECT_TRUE(std::holds_alternative<std::string>(engine::image::decode_image(encode(filled(1, 8193, {0, 0, 0, 0}), false))));
}

TEST(Image, lanczos_keeps_flat_areas_flat_and_filters_channels_apart) {
    // Colour under zero alpha is kept as it is: the channels are not premultiplied.
    const Image flat = filled(256, 256, {255, 0, 0, 0});
    const Image small = engine::image::resize_lanczos3(flat, 32, 32);
    ASSERT_EQ(small.rgba.size(), 32u * 32u * 4u);
    for (std::size_t i = 0; i < small.rgba.size(); i += 4) {
        ASSERT_EQ(small.rgba[i], 255);
        ASSERT_EQ(small.rgba[i + 1], 0);
        ASSERT_EQ(small.rgba[i + 3], 0);
    }
}

TEST(Image, lanczos_shrinks_fine_detail_to_its_average_and_clamps_the_ringing) {
    Image checker{64, 64, {}};
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 64; ++x) {
            std::uint8_t v = ((x + y) % 2) ? 255 : 0;
            checker.rgba.insert(checker.rgba.end(), {v, v, v, 255});
        }
    const Image small = engine::image::resize_lanczos3(checker, 8, 8);
    for (std::size_t i = 0; i < small.rgba.size(); i += 4) EXPECT_NEAR(small.rgba[i], 128, 3);

    // A hard edge rings above 255 and below 0 with this filter; the results stay in range.
    Image edge{16, 1, {}};
    for (std::uint32_t x = 0; x < 16; ++x) {
        std::uint8_t v = x < 8 ? 0 : 255;
        edge.rgba.insert(edge.rgba.end(), {v, v, v, 255});
    }
    // Clamped, not wrapped: an overshoot past 255 must not come out as a dark pixel.
    const Image big = engine::image::resize_lanczos3(edge, 64, 1);
    for (std::uint32_t x = 0; x < 64; ++x) {
        if (x < 28) {
            EXPECT_LE(big.rgba[x * 4], 40) << x;
        }
        if (x > 35) {
            EXPECT_GE(big.rgba[x * 4], 215) << x;
        }
    }
}

TEST(Image, the_launcher_icon_is_a_256_square_that_shrinks_to_the_tray_size) {
    std::ifstream in(std::string(TOVIK_SOURCE_DIR) + "/assets/images/icon.png", std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto icon = engine::image::decode_image(bytes);
    ASSERT_TRUE(std::holds_alternative<Image>(icon));
    EXPECT_EQ(std::get<Image>(icon).width, 256u);
    EXPECT_EQ(std::get<Image>(icon).height, 256u);
    EXPECT_EQ(engine::image::resize_lanczos3(std::get<Image>(icon), 32, 32).rgba.size(), 4096u);
}

}  // namespace
