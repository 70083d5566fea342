/*
 * Builds the eye button of a password box, draws its two images and keeps the icon in step with
 * the box. A click flips PasswordReveal on the box that the button names, and
 * update_password_eye_icon reads that value back to pick the image. The images live in the
 * PasswordEyeIcons resource; until setup_password_eye_icons has inserted it, the icon node keeps
 * an empty handle and stays hidden.
 */
#include "ui/widgets/password_toggle.hpp"

#include "ui/widgets/eye_icon.hpp"

namespace tovik::ui {

namespace eui = engine::ui;

// Must be called while the box's children are being built: parent.parent() is the entity stored as
// the button's input, and the click and icon systems find the PasswordReveal through it.
void spawn_password_eye(engine::ChildBuilder& parent) {
    eui::Node button;
    button.style.position_type = eui::PositionType::Absolute;
    button.style.right = eui::px(4);
    // Top and bottom both at 0 stretch the button over the box's full height.
    button.style.top = eui::px(0);
    button.style.bottom = eui::px(0);
    button.style.width = eui::px(36);
    button.style.justify_content = eui::JustifyContent::Center;
    button.style.align_items = eui::AlignItems::Center;
    eui::Node icon;
    icon.style.width = eui::px(22);
    icon.style.height = eui::px(22);
    parent
        .spawn(std::move(button), PasswordEyeButton{parent.parent()}, eui::Button{}, eui::Interaction::None,
               eui::BackgroundColor{kTransparent})
        .with_children([&](engine::ChildBuilder& b) {
            b.spawn(std::move(icon), PasswordEyeIcon{}, eui::UiImage{eui::ImageHandle{}, eui::Color{1, 1, 1, 1}},
                    eui::Visibility::Hidden);
        });
}

eui::ImageHandle draw_eye_icon(eui::Images& images, bool struck_through) {
    EyeIconPixels px = draw_eye_icon_pixels(struck_through);
    auto made = images.from_rgba(static_cast<std::uint32_t>(px.width), static_cast<std::uint32_t>(px.height),
                                 std::move(px.rgba));
    // The size always matches the pixels, so the store cannot refuse it.
    return std::move(made).value();
}

// False for good once the images exist. Without frame counters it is true at once; with them,
// draws == 0 gives false and draws == 1 gives true.
bool password_eye_icons_due(std::optional<engine::Res<PasswordEyeIcons>> icons,
                            std::optional<engine::Res<eui::UiFrameCounters>> counters) {
    return !icons && (!counters || (*counters)->draws > 0);
}

void setup_password_eye_icons(engine::Commands commands, engine::ResMut<eui::Images> images,
                              std::optional<engine::Res<PasswordEyeIcons>> icons,
                              std::optional<engine::Res<eui::UiFrameCounters>> counters, engine::TimeAlarm time) {
    if (!password_eye_icons_due(icons, counters)) {
        // The interface counts its draws without marking the count: until the first frame has been
        // drawn, look again in the next one.
        if (!icons) time.wake_next_frame();
        return;
    }
    eui::ImageHandle eye = draw_eye_icon(*images, false);
    eui::ImageHandle eye_off = draw_eye_icon(*images, true);
    commands.insert_resource(PasswordEyeIcons{std::move(eye), std::move(eye_off)});
}

void handle_password_eye_click(
    engine::Query<const eui::Interaction, const PasswordEyeButton, engine::Changed<eui::Interaction>> buttons,
    engine::Query<PasswordReveal> reveals) {
    for (auto [interaction, button] : buttons) {
        // The query yields a button when its interaction changes, so holding the press does not
        // flip the value again; hover and release are skipped here.
        if (interaction != eui::Interaction::Pressed) continue;
        if (auto reveal = reveals.get(button.input)) (*reveal)->value = !(*reveal).get().value;
    }
}

void update_password_eye_icon(
    std::optional<engine::Res<PasswordEyeIcons>> icons, engine::Res<UiTheme> theme,
    engine::Query<const PasswordEyeButton, const eui::Interaction, const engine::Children> buttons,
    engine::Query<const PasswordReveal> reveals,
    engine::Query<eui::UiImage, eui::Visibility, engine::With<PasswordEyeIcon>> icon_nodes) {
    if (!icons) return;
    for (auto [button, interaction, children] : buttons) {
        // A box without a PasswordReveal counts as masked and gets the open eye.
        const PasswordReveal* reveal = reveals.get(button.input);
        const eui::ImageHandle& image = reveal && reveal->value ? (*icons)->eye_off : (*icons)->eye;
        const eui::Color tint = interaction == eui::Interaction::None ? theme->text_muted : theme->text;
        for (engine::Entity child : children) {
            auto node = icon_nodes.get(child);
            if (!node) continue;
            auto& [ui_image, visibility] = *node;
            // Each field is compared through get() first, because a write marks the component
            // changed even when the value is the same.
            if (!(ui_image.get().image == image)) ui_image->image = image;
            if (!(ui_image.get().tint == tint)) ui_image->tint = tint;
            if (visibility.get() != eui::Visibility::Inherited) *visibility = eui::Visibility::Inherited;
        }
    }
}

}  // namespace tovik::ui
