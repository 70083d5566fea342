/*
 * Hooks the version label, the pointer blocking, the block overlays, the scrollbar thumbs, the
 * logo and copy-id clicks and the legal texts into the app's schedule, after making sure two
 * resources they need exist. Pointer blocking runs in PostUpdate in every app state; the rest run
 * in Update, each in one of the login sets and only in the launcher state. The sets order these
 * systems against the keyboard focus step, which LoginPlugin configures.
 */
#include "engine/ui/ui_plugin.hpp"
#include "states/states.hpp"
#include "ui/login/bundle_version.hpp"
#include "ui/login/copy_id.hpp"
#include "ui/login/legal_texts.hpp"
#include "ui/login/overlay_systems.hpp"
#include "ui/login/plugin.hpp"
#include "ui/login/site_link.hpp"

namespace tovik::ui::login {

void add_overlay_systems(engine::App& app) {
    // LoginPlugin::build has already made sure a TermsLoader exists when it calls this, and
    // init_resource keeps a present value, so its ca_file is not reset here.
    app.init_resource<TermsLoader>();
    app.init_resource<site_link::ProcessStarter>();
    // Always, not only in the launcher state: a dialog over the window must never be clicked through.
    app.add_systems(engine::PostUpdate, engine::system(block_pointer_under_overlays).when_inputs_change());
    app.add_systems(engine::Update, engine::system(bundle_version::update_bundle_version)
                                        .when_inputs_change()
                                        .in_set(LoginSystems::BundleVersion)
                                        .run_if(engine::in_state(AppState::Launcher)));
    app.add_systems(engine::Update, engine::system(handle_block_modal_dismiss)
                                        .when_inputs_change()
                                        .in_set(LoginSystems::SignInFlow)
                                        .run_if(engine::in_state(AppState::Launcher)));
    // Only the icon update has a fixed place, after the copy-id click; the others may run in any
    // order.
    app.add_systems(engine::Update,
                    engine::systems(engine::system(update_penalty_scrollbar_thumb).when_inputs_change(),
                                    engine::system(update_terms_scrollbar_thumb).when_inputs_change(),
                                    engine::system(site_link::handle_site_logo_click).when_inputs_change(),
                                    engine::system(copy_id::handle_copy_id_click).when_inputs_change(),
                                    engine::system(copy_id::update_copy_id_icon)
                                        .after(copy_id::handle_copy_id_click)
                                        .when_inputs_change())
                        .in_set(LoginSystems::AccountAndOverlays)
                        .run_if(engine::in_state(AppState::Launcher)));
    app.add_systems(engine::Update, engine::systems(engine::system(start_terms_fetch).when_inputs_change(),
                                                    engine::system(show_legal_texts)
                                                        .after(start_terms_fetch)
                                                        .when_inputs_change())
                                        .in_set(LoginSystems::LegalAndFocus)
                                        .run_if(engine::in_state(AppState::Launcher)));
}

}  // namespace tovik::ui::login
