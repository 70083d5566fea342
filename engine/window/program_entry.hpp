#pragma once
// Included by the one file that holds the program's main, and nowhere else. On Windows the program
// is a GUI program (no console opens beside it) entered through SDL's WinMain, which reads the
// system's UTF-16 command line, hands it on as UTF-8 arguments and calls main, renamed SDL_main
// here; the program links SDL2main for it. Elsewhere nothing changes.
#ifdef _WIN32
#undef SDL_MAIN_HANDLED
#include <SDL_main.h>
#endif
