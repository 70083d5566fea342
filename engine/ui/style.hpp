#pragma once

// Node style: the plain value that describes how one node takes part in the flex layout. Every
// default is the one a freshly spawned node has, so a default-constructed Style is "no opinion".

#include <cstdint>

namespace engine::ui {

// A length that may be left to the layout (auto), fixed in logical pixels, or a percentage of
// the parent's content box.
struct Val {
    enum class Unit : std::uint8_t { Auto, Px, Percent };
    Unit unit = Unit::Auto;
    float value = 0.0f;

    constexpr bool is_auto() const { return unit == Unit::Auto; }
    friend constexpr bool operator==(const Val&, const Val&) = default;
};

inline constexpr Val auto_val() { return Val{}; }
inline constexpr Val px(float v) { return Val{Val::Unit::Px, v}; }
inline constexpr Val percent(float v) { return Val{Val::Unit::Percent, v}; }

// Per-side lengths in logical pixels (padding, margin, border widths).
struct Edges {
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;

    static constexpr Edges all(float v) { return Edges{v, v, v, v}; }
    friend constexpr bool operator==(const Edges&, const Edges&) = default;
};

enum class Display : std::uint8_t { Flex, None };
enum class PositionType : std::uint8_t { Relative, Absolute };
enum class FlexDirection : std::uint8_t { Row, Column };
enum class JustifyContent : std::uint8_t { Start, FlexStart, Center, End, SpaceBetween };
enum class AlignItems : std::uint8_t { Stretch, Center, Start, FlexStart, End };
enum class AlignSelf : std::uint8_t { Auto, Stretch, Center, Start, FlexStart, End };
enum class OverflowAxis : std::uint8_t { Visible, Clip, Scroll };
enum class Visibility : std::uint8_t { Inherited, Visible, Hidden };

struct Overflow {
    OverflowAxis x = OverflowAxis::Visible;
    OverflowAxis y = OverflowAxis::Visible;
    friend constexpr bool operator==(const Overflow&, const Overflow&) = default;
};

// Stacking: a local z-index orders a node among its siblings; a global one lifts the node (and
// what it draws) into the window-wide order.
struct ZIndex {
    enum class Kind : std::uint8_t { Local, Global };
    Kind kind = Kind::Local;
    std::int32_t value = 0;
    friend constexpr bool operator==(const ZIndex&, const ZIndex&) = default;
};

// Sizes are border-box sizes: width and height include padding and border.
struct Style {
    Display display = Display::Flex;
    PositionType position_type = PositionType::Relative;
    Val left;
    Val right;
    Val top;
    Val bottom;

    Val width;
    Val height;
    Val min_width;
    Val min_height;
    Val max_width;   // auto: no maximum
    Val max_height;  // auto: no maximum

    Edges margin;
    Edges padding;
    Edges border;

    FlexDirection flex_direction = FlexDirection::Row;
    float flex_grow = 0.0f;
    float flex_shrink = 1.0f;
    Val flex_basis;
    JustifyContent justify_content = JustifyContent::Start;
    AlignItems align_items = AlignItems::Stretch;
    AlignSelf align_self = AlignSelf::Auto;
    float row_gap = 0.0f;
    float column_gap = 0.0f;

    Overflow overflow;
    Visibility visibility = Visibility::Inherited;
    ZIndex z_index;

    friend bool operator==(const Style&, const Style&) = default;
};

}  // namespace engine::ui
