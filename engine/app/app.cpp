/*
 * Collects plug-ins into one world and a map of schedules, then drives them frame by frame until
 * an exit is recorded. Plug-ins are built as they are added and may be added only before start-up,
 * which the first update() triggers. Schedules come into being when something is first registered
 * under their label, and running a label nobody used does nothing. State changes and exit requests
 * are picked up at fixed points of the frame, not at the moment a system asks for them.
 */
#include "engine/app/app.hpp"

#include <cstdlib>

namespace engine {

// Registered here so that check_exit() has an event queue to read even in an App without plug-ins.
App::App() : world_(std::make_unique<World>()) { world_->add_event<AppExit>(); }

App::~App() {
    // Systems go before the world so that their locals and queued commands never see a dead world.
    render_hooks_.clear();
    runner_ = nullptr;
    schedules_.clear();
    world_.reset();
}

App& App::add_boxed_plugin(std::size_t type, std::string_view name, std::unique_ptr<Plugin> plugin) {
    // Both are programming errors: a second copy would register everything twice, and a late one
    // would miss the start-up it was written for.
    if (started_) {
        log::error("plug-in {} added after the application started", name);
        std::abort();
    }
    for (auto t : plugin_types_) {
        if (t == type) {
            log::error("plug-in {} was already added", name);
            std::abort();
        }
    }
    // Recorded before build(), so a plug-in that adds its own type again while building, directly
    // or through another, aborts instead of recursing. Nested additions may grow plugins_, but the
    // plug-in being built stays in place on the heap.
    plugin_types_.push_back(type);
    plugins_.push_back(std::move(plugin));
    plugins_.back()->build(*this);
    return *this;
}

App& App::add_plugins(PluginGroup group) {
    for (auto& m : group.members())
        if (m.enabled) add_boxed_plugin(m.type, m.name, std::move(m.plugin));
    return *this;
}

Schedule& App::schedule(const ScheduleLabel& label) {
    // Inserts an empty pointer for a new label, filled just below. Since the map holds pointers,
    // the returned reference stays valid as more schedules are added.
    auto& s = schedules_[label];
    if (!s) {
        s = std::make_unique<Schedule>();
        s->set_options(options_);
    }
    return *s;
}

void App::run_schedule(const ScheduleLabel& label) {
    auto it = schedules_.find(label);
    if (it != schedules_.end()) it->second->run(*world_);
}

App& App::set_executor_options(const ExecutorOptions& options) {
    options_ = options;
    for (auto& [label, s] : schedules_) s->set_options(options);
    return *this;
}

// Fatal when absent, because the callers need a registry to go on; run_state_transitions() instead
// treats its absence as an App without states.
detail::StateRegistry& App::state_registry(std::string_view state_name) {
    auto* registry = world_->resource_mut_unmarked<detail::StateRegistry>();
    if (!registry) {
        log::error("state {} registered before the state support: add StateSupportPlugin first", state_name);
        std::abort();
    }
    return *registry;
}

void App::run_state_transitions() {
    auto* registry = world_->resource_mut_unmarked<detail::StateRegistry>();
    if (!registry) return;
    registry->step(*world_, [this](const ScheduleLabel& label) { run_schedule(label); });
}

void App::startup() {
    if (started_) return;
    // Set before anything runs, so a nested call returns at once and a plug-in added by a start-up
    // system is already refused.
    started_ = true;
    run_state_transitions();
    run_schedule(Startup);
}

void App::update() {
    startup();
    world_->update_events();
    run_schedule(First);
    run_schedule(PreUpdate);
    // A state change requested in PreUpdate can take effect before Update; one requested in Update
    // waits for the next frame.
    run_state_transitions();
    run_schedule(Update);
    run_schedule(PostUpdate);
    for (auto& hook : render_hooks_) hook(*world_);
    check_exit();
}

void App::check_exit() {
    auto* events = world_->resource_mut_unmarked<Events<AppExit>>();
    if (!events) return;
    EventReader<AppExit> reader(events, &exit_cursor_);
    while (const AppExit* e = reader.next()) {
        // The first request wins, except that an error replaces a success: a success followed by
        // two errors keeps the first error.
        if (!exit_ || (exit_->is_success() && e->is_error())) exit_ = *e;
    }
}

AppExit App::run() {
    if (runner_) {
        // Moved to a local so that the callable stays alive until it returns, even if it calls
        // set_runner().
        Runner runner = std::move(runner_);
        return runner(*this);
    }
    while (!exit_) update();
    return *exit_;
}

App& App::set_runner(Runner runner) {
    runner_ = std::move(runner);
    return *this;
}

App& App::add_render_hook(RenderHook hook) {
    render_hooks_.push_back(std::move(hook));
    return *this;
}

void StateSupportPlugin::build(App& app) { app.world().init_resource<detail::StateRegistry>(); }

void TimePlugin::build(App& app) {
    app.insert_resource(Time(clocks_));
    app.world().mark_every_frame<Time>();
    // Runs in First so that the later schedules of the frame see the new time.
    app.add_systems(First, system([](ResMut<Time> time) { time->update(); }).named("update_time"));
}

void LogPlugin::build(App&) {
    if (level_) log::set_max_level(*level_);
}

// The state registry comes from this group, so add it before any plug-in that registers a state.
PluginGroup default_plugins() { return PluginGroup().add(LogPlugin()).add(TimePlugin()).add(StateSupportPlugin()); }

}  // namespace engine
