#pragma once
// Included by the one file that holds the program's main, and nowhere else. On Windows the program
// is a GUI program (no console opens beside it) entered through SDL's WinMain (SDL2main), which
// reads the system's UTF-16 command line, hands it on as UTF-8 arguments and calls SDL_main: main
// is renamed so here. Not through SDL_main.h: every program's sources define SDL_MAIN_HANDLED, and
// SDL.h, included before this by any other header, has already read SDL_main.h with it.
#ifdef _WIN32
extern "C" int SDL_main(int argc, char* argv[]);
#define main SDL_main
#endif
