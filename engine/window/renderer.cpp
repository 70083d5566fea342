#include "engine/window/renderer.hpp"

#include <cmath>
#include <cstring>
#include <string_view>

#include "engine/log/log.hpp"

// Static: another library of the program may carry its own copy of the writer.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace engine {

namespace {
Uint8 to_byte(float c) { return static_cast<Uint8>(std::lround(std::fmin(std::fmax(c, 0.0f), 1.0f) * 255.0f)); }

// The adapter an OpenGL renderer draws with, from the context it just made current. SDL names no
// adapter for its other drivers.
std::string gl_adapter_name(std::string_view driver) {
    if (!driver.starts_with("opengl") || !SDL_GL_GetCurrentContext()) return {};
    constexpr unsigned int gl_renderer = 0x1F01;
    using GetString = const unsigned char* (*)(unsigned int);
    void* entry = SDL_GL_GetProcAddress("glGetString");
    if (!entry) return {};
    // An object pointer cannot be cast to a function pointer in standard C++; its bytes can be copied.
    GetString get_string = nullptr;
    static_assert(sizeof get_string == sizeof entry);
    std::memcpy(&get_string, &entry, sizeof entry);
    const unsigned char* name = get_string(gl_renderer);
    return name ? std::string(reinterpret_cast<const char*>(name)) : std::string();
}
}  // namespace

bool write_png(const std::string& path, const RgbaImage& image) {
    if (image.width == 0 || image.height == 0 || image.pixels.size() != std::size_t(image.width) * image.height * 4)
        return false;
    // Pictures of frames are for looking at: a quick, lightly packed file is better than a small one.
    // Set once, before any thread writes with them.
    static const bool quick = [] {
        stbi_write_png_compression_level = 1;
        stbi_write_force_png_filter = 0;
        return true;
    }();
    (void)quick;
    return stbi_write_png(path.c_str(), static_cast<int>(image.width), static_cast<int>(image.height), 4,
                          image.pixels.data(), static_cast<int>(image.width * 4)) != 0;
}

std::optional<Renderer> Renderer::create(SDL_Window* window, bool vsync, bool software_only) {
    Renderer r;
    if (!software_only) {
        Uint32 flags = SDL_RENDERER_ACCELERATED | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
        r.renderer_.reset(SDL_CreateRenderer(window, -1, flags));
        if (!r.renderer_ && vsync) r.renderer_.reset(SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED));
    }
    if (!r.renderer_) {
        r.renderer_.reset(SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE));
        if (!r.renderer_) {
            log::error("no renderer for the window: {}", SDL_GetError());
            return std::nullopt;
        }
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(r.renderer_.get(), &info) == 0) {
        r.software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        r.vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
        r.info_.driver = info.name ? info.name : "";
        r.info_.adapter = gl_adapter_name(r.info_.driver);
        // A rasteriser on the processor behind OpenGL pays for every pixel of the kept frame's copy
        // to the window, which costs it more than drawing the whole frame again (measured at a caret
        // blink on llvmpipe: twice the processor time): there frames are drawn straight onto the
        // window. SDL's own software renderer copies memory and keeps the frame.
        const std::string& a = r.info_.adapter;
        r.no_targets_ = a.find("llvmpipe") != std::string::npos || a.find("softpipe") != std::string::npos;
        log::debug("renderer {} on \"{}\" (vsync {})", r.info_.driver, r.info_.adapter, r.vsync_);
    }
    SDL_SetRenderDrawBlendMode(r.renderer_.get(), SDL_BLENDMODE_BLEND);
    return r;
}

std::pair<int, int> Renderer::output_size() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
    return {w, h};
}

void Renderer::begin_frame(const ClearColor& c) {
    cleared_ = false;
    clear_color_ = c;
    if (!presenting_) return;
    if (!presented_clear_ || !(*presented_clear_ == c)) redraw_ = true;
}

SDL_Texture* Renderer::kept_frame() {
    if (no_targets_) return nullptr;
    const auto size = output_size();
    if (frame_ && frame_size_ == size) return frame_.get();
    frame_.reset();
    frame_drawn_ = false;
    if (size.first <= 0 || size.second <= 0) return nullptr;
    frame_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, size.first,
                                   size.second));
    if (!frame_) {
        log::debug("no kept frame, every frame is drawn whole: {}", SDL_GetError());
        no_targets_ = true;
        return nullptr;
    }
    SDL_SetTextureBlendMode(frame_.get(), SDL_BLENDMODE_NONE);
    frame_size_ = size;
    return frame_.get();
}

void Renderer::clear_area(const SDL_Rect* area) {
    const ClearColor c = clear_color_.value_or(ClearColor{});
    SDL_SetRenderDrawColor(renderer_.get(), to_byte(c.r), to_byte(c.g), to_byte(c.b), to_byte(c.a));
    if (!area) {
        SDL_RenderClear(renderer_.get());
        return;
    }
    // A clear ignores the clip rectangle on some drivers; a fill without blending replaces the area.
    SDL_SetRenderDrawBlendMode(renderer_.get(), SDL_BLENDMODE_NONE);
    SDL_RenderFillRect(renderer_.get(), area);
    SDL_SetRenderDrawBlendMode(renderer_.get(), SDL_BLENDMODE_BLEND);
}

bool Renderer::begin_drawing() {
    if (!redraw_requested()) return false;
    if (cleared_) return true;
    cleared_ = true;
    SDL_SetRenderTarget(renderer_.get(), kept_frame());
    clear_area(nullptr);
    return true;
}

bool Renderer::begin_partial(const SDL_Rect& area) {
    if (!presenting_ || redraw_ || cleared_ || !frame_ || !frame_drawn_ || frame_size_ != output_size()) return false;
    // The background's colour is the one the kept frame was drawn on.
    if (!presented_clear_ || !clear_color_ || !(*presented_clear_ == *clear_color_)) return false;
    redraw_ = true;
    cleared_ = true;
    SDL_SetRenderTarget(renderer_.get(), frame_.get());
    SDL_RenderSetClipRect(renderer_.get(), &area);
    clear_area(&area);
    return true;
}

void Renderer::end_frame() {
    if (!begin_drawing()) return;  // a frame nobody drew on still shows its clear colour
    if (frame_) {
        SDL_SetRenderTarget(renderer_.get(), nullptr);
        SDL_RenderSetClipRect(renderer_.get(), nullptr);
        SDL_RenderCopy(renderer_.get(), frame_.get(), nullptr, nullptr);
        frame_drawn_ = true;
    }
    // Read before presenting: after a present the back buffer's content is undefined.
    if (keep_last_frame_) last_frame_ = read_pixels();
    SDL_RenderPresent(renderer_.get());
    presented_clear_ = clear_color_.value_or(ClearColor{});
    redraw_ = false;
    cleared_ = false;
    ++presented_frames_;
}

std::optional<RgbaImage> Renderer::read_pixels() const {
    auto [w, h] = output_size();
    if (w <= 0 || h <= 0) return std::nullopt;
    RgbaImage image;
    image.width = static_cast<std::uint32_t>(w);
    image.height = static_cast<std::uint32_t>(h);
    image.pixels.resize(std::size_t(w) * h * 4);
    if (SDL_RenderReadPixels(renderer_.get(), nullptr, SDL_PIXELFORMAT_RGBA32, image.pixels.data(), w * 4) != 0) {
        log::warn("reading the frame back failed: {}", SDL_GetError());
        return std::nullopt;
    }
    return image;
}

}  // namespace engine
