#pragma once
// The registry of native windows: which SDL window stands behind which window entity. A main-thread
// resource (NonSend<NativeWindows>); a window entity has no native window until the window layer
// has created it, at the latest before the frame after the one that spawned it. The layer marks the
// resource changed when it creates or destroys a native window, and at no other time.
#include <SDL.h>

#include "base/result.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/ecs/entity.hpp"
#include "engine/window/window.hpp"

namespace engine {

class WindowIcon {
public:
    // Width × height pixels, 4 bytes each (R, G, B, A), rows top to bottom; the error text otherwise.
    [[nodiscard]] static base::Result<WindowIcon, std::string> from_rgba(std::vector<std::uint8_t> rgba,
                                                                         std::uint32_t width, std::uint32_t height);
    SDL_Surface* surface() const { return surface_.get(); }

private:
    struct Free {
        void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
    };
    std::shared_ptr<SDL_Surface> surface_;
};

class NativeWindow {
public:
    SDL_Window* sdl() const { return window_.get(); }
    std::uint32_t id() const { return id_; }
    void set_icon(const WindowIcon& icon) const { SDL_SetWindowIcon(window_.get(), icon.surface()); }

private:
    friend class WindowLoop;
    struct Destroy {
        void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
    };
    struct Drag {
        int grab_x = 0;  // where the pointer took hold, relative to the window's corner
        int grab_y = 0;
        int seen_x = 0;  // the pointer position last acted on
        int seen_y = 0;
    };
    std::unique_ptr<SDL_Window, Destroy> window_;
    std::uint32_t id_ = 0;
    Window applied;  // what the SDL window is known to be
    std::optional<CursorIcon> applied_cursor;
    std::optional<Drag> drag;
};

class NativeWindows {
public:
    // Null until the native window exists.
    const NativeWindow* get(Entity window) const {
        auto it = windows_.find(window);
        return it == windows_.end() ? nullptr : it->second.get();
    }
    Entity entity_of(std::uint32_t sdl_window_id) const {
        for (auto& [e, w] : windows_)
            if (w->id() == sdl_window_id) return e;
        return Entity::null();
    }
    std::size_t size() const { return windows_.size(); }

private:
    friend class WindowLoop;
    std::map<Entity, std::unique_ptr<NativeWindow>> windows_;
    std::vector<std::unique_ptr<NativeWindow>> retired_;  // closed, but still backing the renderer
};

}  // namespace engine
