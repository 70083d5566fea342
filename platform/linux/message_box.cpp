#include "platform/detail/system_message_box.hpp"
#include "platform/message_box.hpp"

#include <SDL.h>

#include <vector>

namespace platform::detail {

// The system's dialog through SDL, which may show message boxes before (and without) SDL_Init.
std::int32_t system_message_box(const std::string& title, const std::string& text, std::uint32_t style) {
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    const std::uint32_t icon = style & 0xF0;
    if (icon == mb::icon_error) flags = SDL_MESSAGEBOX_ERROR;
    if (icon == mb::icon_warning) flags = SDL_MESSAGEBOX_WARNING;

    std::vector<SDL_MessageBoxButtonData> buttons;
    if ((style & 0xF) == mb::yes_no) {
        const bool no_default = (style & 0xF00) == mb::default_button2;
        // Escape and the window's close button answer No, as closing a Yes/No box does.
        buttons.push_back(
            {static_cast<Uint32>(no_default ? 0 : SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT), mb::id_yes, "Yes"});
        buttons.push_back({static_cast<Uint32>(SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT |
                                               (no_default ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0)),
                           mb::id_no, "No"});
    } else {
        buttons.push_back(
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, mb::id_ok, "OK"});
    }
    SDL_MessageBoxData data{};
    data.flags = flags;
    data.window = nullptr;
    data.title = title.c_str();
    data.message = text.c_str();
    data.numbuttons = static_cast<int>(buttons.size());
    data.buttons = buttons.data();
    int pressed = 0;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) {
        // Without a dialog backend (no zenity, no X core fonts, no X server) this is the only
        // trace: the caller sees no more than a box that was not answered.
        const std::string reason = SDL_GetError();
        set_last_message_box_error(reason);
        SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "Message box could not be shown: %s", reason.c_str());
        return mb::id_none;
    }
    return pressed < 0 ? mb::id_none : pressed;
}

}  // namespace platform::detail
