#pragma once
// The launcher icon: a 256 x 256 RGBA PNG compiled into the program (window and tray icons).
#include <span>

namespace tovik {
std::span<const unsigned char> launcher_icon_png();
}
