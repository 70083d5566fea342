#pragma once
// The renderer of the primary window, for the interface layer to draw with in the App's render hook.
// It is a main-thread resource (NonSend<Renderer> / NonSendMut<Renderer>): SDL's renderer may only
// be used on the thread that created it. Every frame the window layer clears it to ClearColor before
// the render hooks and presents it after them. It lives as long as the world, also after its window
// closed (it then draws nothing), so resources holding its textures are dropped before it.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// The colour every frame starts from, sRGB components from 0 to 1.
struct ClearColor {
    float r = 0.17f;
    float g = 0.17f;
    float b = 0.17f;
    float a = 1.0f;
    friend bool operator==(const ClearColor&, const ClearColor&) = default;
};

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // 4 bytes per pixel, rows top to bottom

    const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const { return &pixels[(std::size_t(y) * width + x) * 4]; }
};

// Writes the image as a PNG file; false when it cannot.
[[nodiscard]] bool write_png(const std::string& path, const RgbaImage& image);

// What the renderer of the primary window runs on: SDL's render driver ("opengl", "opengles2",
// "direct3d", "direct3d11", "direct3d12", "metal", "software", ...) and the graphics adapter's name as
// the driver reports it, empty when the driver tells none (only the OpenGL ones do). The window
// layer inserts it as a plain resource with the renderer, so systems on any thread can read it.
struct RendererInfo {
    std::string driver;
    std::string adapter;
    friend bool operator==(const RendererInfo&, const RendererInfo&) = default;
};

class Renderer {
public:
    // Accelerated with vsync when asked for and available, software otherwise; null when neither works.
    static std::optional<Renderer> create(SDL_Window* window, bool vsync, bool software_only);

    SDL_Renderer* get() const { return renderer_.get(); }
    bool is_software() const { return software_; }
    bool has_vsync() const { return vsync_; }
    const RendererInfo& info() const { return info_; }
    // Output size in physical pixels.
    std::pair<int, int> output_size() const;

    // Nothing is drawn or presented while the window cannot be seen (hidden or minimised); drawing
    // code may check frame_active() to skip its own work as well.
    //
    // Frames are drawn on demand: a frame nobody asked to redraw is neither cleared nor presented,
    // and the window keeps showing the last one presented. The window layer asks when the window was
    // shown, exposed or resized and when the clear colour changed; drawing code asks (before it
    // draws, in a system or its render hook) when what it draws changed, and then calls
    // begin_drawing(), which clears the frame once.
    void begin_frame(const ClearColor& color);
    void end_frame();
    bool frame_active() const { return presenting_; }
    void set_presenting(bool presenting) {
        // What was presented before the window went away may be gone from the screen.
        if (presenting && !presenting_) redraw_ = true;
        presenting_ = presenting;
    }
    void request_redraw() { redraw_ = true; }
    bool redraw_requested() const { return presenting_ && redraw_; }
    // Clears the frame to the colour begin_frame was given, once a frame; false (and nothing is
    // cleared) when this frame is not drawn.
    bool begin_drawing();
    // The frame is drawn into a texture that outlives the present (the back buffer's content is
    // undefined after one), so a frame in which only a small area changed (a caret's blink) can
    // redraw that area alone: this clears `area` to the clear colour and limits drawing to it, and
    // the frame presents the kept one with it redrawn. False, and nothing is touched, when the whole
    // frame is to be drawn anyway or no frame is kept (then the caller asks for a whole redraw): the
    // driver has no render targets, or it is OpenGL on a rasteriser on the processor, for which
    // copying the kept frame costs more than a whole redraw.
    bool begin_partial(const SDL_Rect& area);
    // The kept frame is gone (the driver lost its render targets, or its device).
    void forget_frame() {
        frame_.reset();
        frame_drawn_ = false;
        redraw_ = true;
    }
    // Frames presented since the renderer was made.
    std::uint64_t presented_frames() const { return presented_frames_; }

    // Keeps a copy of every frame before it is presented (headless runs and tests).
    void set_keep_last_frame(bool keep) { keep_last_frame_ = keep; }
    const std::optional<RgbaImage>& last_frame() const { return last_frame_; }
    // The current target's pixels, read back now.
    std::optional<RgbaImage> read_pixels() const;

private:
    struct Destroy {
        void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
    };
    struct DestroyTexture {
        void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
    };
    // The kept frame, made (again) at the output's size by a whole redraw; null where none is kept,
    // and then frames are drawn straight onto the window.
    SDL_Texture* kept_frame();
    void clear_area(const SDL_Rect* area);

    std::unique_ptr<SDL_Renderer, Destroy> renderer_;
    // After the renderer: a texture is destroyed before the renderer that made it.
    std::unique_ptr<SDL_Texture, DestroyTexture> frame_;
    std::pair<int, int> frame_size_{0, 0};
    bool frame_drawn_ = false;  // the kept frame holds the last presented one
    bool no_targets_ = false;
    bool software_ = false;
    bool vsync_ = false;
    bool keep_last_frame_ = false;
    bool presenting_ = true;
    bool redraw_ = true;                         // the first frame is always drawn
    bool cleared_ = false;                       // this frame's clear happened
    std::optional<ClearColor> clear_color_;      // this frame's
    std::optional<ClearColor> presented_clear_;  // the last presented frame's
    std::uint64_t presented_frames_ = 0;
    std::optional<RgbaImage> last_frame_;
    RendererInfo info_;
};

}  // namespace engine
