#pragma once
// The six one-character code boxes, in two groups of three: their builder, the keyboard editing
// with paste and undo, the click that goes to the first empty box, and the digit and caret display.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.hpp"
#include "engine/app/app.hpp"
#include "engine/app/system.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/clipboard.hpp"
#include "engine/window/input.hpp"
#include "ui/components.hpp"
#include "ui/login/resources.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/input_systems.hpp"

namespace tovik::ui::login {

inline constexpr std::size_t kCodeLength = 6;
inline constexpr std::size_t kCodeUndoLimit = 100;
inline constexpr float kCodeBoxWidth = 48.0f;
inline constexpr float kCodeBoxHeight = 56.0f;

enum class CodeGroup { First, Second };

// One code cell of the code row, appended under `row`.
void spawn_code_cell(engine::ChildBuilder& row, const UiTheme& theme, CodeGroup group, std::size_t index);
// The six boxes, first group 0, 1, 2 then second group 0, 1, 2, appended under `row`.
void spawn_code_boxes(engine::ChildBuilder& row, const UiTheme& theme);

// The ASCII digits and letters of `text` in their order, letters in upper case; none when the text
// holds neither.
std::optional<std::string> keep_code_characters(std::string_view text);

// Position of a box among the six: the first group's index, or 3 + the second group's.
std::size_t code_box_position(const CodeInputFirst* first, const CodeInputSecond* second);

struct CodeSnapshot {
    std::vector<base::SecretString> values;  // in box order
    std::size_t focus = 0;
};

// Kept by handle_code_input between frames. A rebuilt form (other box entities) starts a new history.
struct CodeUndo {
    std::vector<engine::Entity> boxes;
    std::vector<CodeSnapshot> history;  // newest last
};

using CodeBoxQuery = engine::Query<engine::Entity, TextInput, engine::Optional<const CodeInputFirst>,
                                   engine::Optional<const CodeInputSecond>, engine::Has<InputFocused>,
                                   engine::Or<engine::With<CodeInputFirst>, engine::With<CodeInputSecond>>>;
using CodeBorderQuery =
    engine::Query<engine::ui::BorderColor, engine::Or<engine::With<CodeInputFirst>, engine::With<CodeInputSecond>>>;

void handle_code_input(engine::Commands commands, engine::EventReader<engine::KeyboardInput> keys,
                       engine::Res<engine::ButtonInput<engine::KeyCode>> held,
                       engine::NonSend<engine::SystemClipboard> clipboard, CodeBoxQuery boxes,
                       engine::Res<UiTheme> theme, CodeBorderQuery borders, engine::Local<CodeUndo> undo);

void redirect_code_box_click(engine::Commands commands,
                             engine::Query<const engine::ui::Interaction, engine::Changed<engine::ui::Interaction>,
                                           engine::Or<engine::With<CodeInputFirst>, engine::With<CodeInputSecond>>>
                                 pressed,
                             CodeBoxQuery boxes, engine::Res<UiTheme> theme, CodeBorderQuery borders);

void update_code_digit_display(engine::Query<const TextInput, const engine::Children, engine::Has<InputFocused>,
                                             engine::Or<engine::With<CodeInputFirst>, engine::With<CodeInputSecond>>>
                                   boxes,
                               engine::Query<engine::ui::Text, engine::With<CodeDigitText>> digits,
                               engine::Query<engine::ui::Visibility, engine::With<CodeDigitCursor>> carets,
                               engine::Res<CursorBlinkState> blink);

// The code-box systems for the launcher state: the editing, the click redirect after the widgets'
// click-to-focus, and the display after the editing.
void add_code_box_systems(engine::App& app);

}  // namespace tovik::ui::login
