#include "platform/message_box.hpp"

#include "platform/detail/system_message_box.hpp"

#include "base/utf8.hpp"

#include <mutex>
#include <thread>
#include <utility>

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
    return p ? p(t, m, style) : detail::system_message_box(t, m, style);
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

std::string detail::break_long_lines(std::string_view text, std::size_t line_chars) {
    std::string out;
    std::size_t used = 0;  // characters on the line being written
    auto add_word = [&](std::string_view word) {
        while (base::utf8::char_count(word) > line_chars) {
            if (used > 0) out += '\n';
            const std::size_t cut = base::utf8::byte_offset(word, line_chars);
            out.append(word.substr(0, cut));
            word.remove_prefix(cut);
            used = line_chars;
        }
        const std::size_t length = base::utf8::char_count(word);
        if (used > 0 && used + 1 + length > line_chars) {
            out += '\n';
            used = 0;
        } else if (used > 0) {
            out += ' ';
            ++used;
        }
        out.append(word);
        used += length;
    };
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != ' ' && text[i] != '\n') continue;
        if (i > start) add_word(text.substr(start, i - start));
        if (i < text.size() && text[i] == '\n') {
            out += '\n';
            used = 0;
        }
        start = i + 1;
    }
    return out;
}

void detail::set_last_message_box_error(std::string reason) { last_error = std::move(reason); }

std::string last_message_box_error() { return last_error; }

MessageBoxPresenter set_message_box_presenter(MessageBoxPresenter presenter) {
    std::lock_guard lock(presenter_mutex());
    return std::exchange(presenter_slot(), std::move(presenter));
}

}  // namespace platform
