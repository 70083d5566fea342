// The floor the launcher at rest is measured against: one 1280x720 borderless window with the
// renderer the launcher's window gets (OpenGL first when SDL offers it, made hidden and shown once
// it has the renderer, accelerated with vsync, blending on), that clears and presents once at start
// and again only when the window system asks (exposed, shown, resized), and otherwise sleeps in
// SDL's event wait. It ends on a close request or SIGTERM.
#include <SDL.h>

#include <csignal>
#include <cstring>

namespace {

volatile std::sig_atomic_t stop = 0;

bool opengl_first() {
    for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
        SDL_RendererInfo info{};
        if (SDL_GetRenderDriverInfo(i, &info) != 0 || !(info.flags & SDL_RENDERER_ACCELERATED)) continue;
        return std::strcmp(info.name, "opengl") == 0;
    }
    return false;
}

void draw(SDL_Renderer* r) {
    SDL_SetRenderDrawColor(r, 40, 40, 48, 255);
    SDL_RenderClear(r);
    SDL_RenderPresent(r);
}

}  // namespace

int main() {
    std::signal(SIGTERM, [](int) { stop = 1; });
    SDL_SetHint("SDL_QUIT_ON_LAST_WINDOW_CLOSE", "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        SDL_Log("no video: %s", SDL_GetError());
        return 1;
    }
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS;
    if (opengl_first()) flags |= SDL_WINDOW_OPENGL;
    SDL_Window* window =
        SDL_CreateWindow("bare window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720, flags);
    SDL_Renderer* renderer =
        window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC) : nullptr;
    if (window && !renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer) {
        SDL_Log("no renderer: %s", SDL_GetError());
        return 1;
    }
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_ShowWindow(window);
    draw(renderer);
    while (!stop) {
        SDL_Event e;
        // The time-out only lets a SIGTERM end the wait; nothing is drawn for it.
        if (!SDL_WaitEventTimeout(&e, 250)) continue;
        if (e.type == SDL_QUIT) break;
        if (e.type == SDL_WINDOWEVENT) {
            const auto w = e.window.event;
            if (w == SDL_WINDOWEVENT_CLOSE) break;
            if (w == SDL_WINDOWEVENT_EXPOSED || w == SDL_WINDOWEVENT_SHOWN || w == SDL_WINDOWEVENT_SIZE_CHANGED)
                draw(renderer);
        }
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
