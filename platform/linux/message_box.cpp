#include "platform/message_box.hpp"

#include <SDL.h>

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {
namespace {

std::mutex& presenter_mutex() {
    static std::mutex m;
    return m;
}

MessageBoxPresenter& presenter_slot() {
    static MessageBoxPresenter p;
    return p;
}

thread_local std::string last_error;

// The system's dialog. SDL may show message boxes before (and without) SDL_Init.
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
        last_error = SDL_GetError();
        SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "Message box could not be shown: %s", last_error.c_str());
        return mb::id_none;
    }
    return pressed < 0 ? mb::id_none : pressed;
}

MessageBoxPresenter current_presenter() {
    std::lock_guard lock(presenter_mutex());
    return presenter_slot();
}

std::int32_t present(const MessageBoxPresenter& p, const std::string& title, const std::string& text,
                     std::uint32_t style) {
    // The first NUL ends a text, as for the system's own dialog.
    std::string t(title.c_str());
    std::string m(text.c_str());
    last_error.clear();
    return p ? p(t, m, style) : system_message_box(t, m, style);
}

}  // namespace

std::uint32_t message_box_style(MessageBoxKind kind) {
    switch (kind) {
        case MessageBoxKind::Information: return mb::ok | mb::icon_information | mb::system_modal;
        case MessageBoxKind::Warning: return mb::ok | mb::icon_warning | mb::system_modal;
        case MessageBoxKind::Error: return mb::ok | mb::icon_error | mb::system_modal;
    }
    return mb::ok | mb::icon_information | mb::system_modal;
}

void show_message_box_async(std::string title, std::string text, MessageBoxKind kind) {
    // Never joined: the box lives until the user closes it or the process ends, and an exit must
    // not wait for the user to answer it. So the thread gets everything it uses here, the presenter
    // included, and touches nothing of ours that the process's teardown destroys.
    std::thread([presenter = current_presenter(), title = std::move(title), text = std::move(text), kind] {
        present(presenter, title, text, message_box_style(kind));
    }).detach();
}

std::int32_t show_message_box(std::string_view title, std::string_view text, std::uint32_t style) {
    return present(current_presenter(), std::string(title), std::string(text),
                   style | mb::topmost | mb::set_foreground);
}

std::string last_message_box_error() { return last_error; }

MessageBoxPresenter set_message_box_presenter(MessageBoxPresenter presenter) {
    std::lock_guard lock(presenter_mutex());
    return std::exchange(presenter_slot(), std::move(presenter));
}

}  // namespace platform
