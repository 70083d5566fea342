#pragma once
// The App: a world, its schedules and the plug-ins that filled them.
//
// A plug-in registers everything it owns in one place:
//
//   enum class Screen : std::uint8_t { Menu, Game };
//   enum class Pause : std::uint8_t { Running, Paused };   // exists only in Screen::Game
//   enum class MenuSystems { Input, Draw };
//   struct ScorePlugin : engine::Plugin {
//       explicit ScorePlugin(int start) : start_score(start) {}
//       int start_score;                                     // plug-ins may hold data
//       void build(engine::App& app) override {
//           app.insert_resource(Score{start_score})          // replaces an existing value
//              .init_resource<Settings>()                    // only when absent
//              .add_event<Scored>()
//              .init_state<Screen>(Screen::Menu)              // needs StateSupportPlugin first
//              .add_sub_state<Pause>(Screen::Game)
//              .add_systems(engine::Startup, spawn_board)
//              .add_systems(engine::OnEnter(Screen::Game), build_hud)
//              .add_systems(engine::Update,
//                           engine::chain(read_input, apply_moves),        // a sync point between them
//                           engine::system(count_score).after(apply_moves),
//                           engine::systems(draw_a, draw_b)
//                               .in_set(MenuSystems::Draw)
//                               .run_if(engine::in_state(Screen::Menu)))  // evaluated once per frame
//              .configure_sets(engine::Update, engine::set(MenuSystems::Input).before(MenuSystems::Draw));
//       }
//   };
//
//   engine::App app;
//   app.add_plugins(engine::default_plugins()).add_plugin(ScorePlugin(3));
//   return app.run().code();        // or app.update() frame by frame in tests
//
// Systems are plain functions whose parameters say what they touch (engine/app/system.hpp):
//   void count_score(engine::Query<const Piece, engine::Changed<Piece>> moved, engine::ResMut<Score> score,
//                    engine::Commands commands, engine::EventWriter<Scored> scored);
// A window layer takes over the loop with set_runner (calling update() per frame and stopping on
// exit_requested()) and draws from a render hook.
//
// Start-up: the state transition step, then Startup. Each frame: First (event buffers, Time),
// PreUpdate, the state transition step, Update, PostUpdate, then the render hooks. AppExit ends the
// loop after the frame in which it was sent.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/app/exit.hpp"
#include "engine/app/plugin.hpp"
#include "engine/app/schedule.hpp"
#include "engine/app/state.hpp"
#include "engine/app/system.hpp"
#include "engine/app/time.hpp"
#include "engine/app/alarm.hpp"
#include "engine/ecs/world.hpp"

namespace engine {

class App {
public:
    using Runner = std::function<AppExit(App&)>;
    using RenderHook = std::function<void(World&)>;

    App();
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    World& world() { return *world_; }

    // ---- plug-ins -------------------------------------------------------------------------------
    // Builds the plug-in now. Adding a plug-in type a second time, or any plug-in once the App has
    // started, is fatal.
    template <PluginType P>
    App& add_plugin(P plugin) {
        return add_boxed_plugin(type_index<P>(), type_name<P>(), std::make_unique<P>(std::move(plugin)));
    }
    App& add_plugins(PluginGroup group);
    template <PluginType P>
    bool has_plugin() const {
        for (auto t : plugin_types_)
            if (t == type_index<P>()) return true;
        return false;
    }

    // ---- systems --------------------------------------------------------------------------------
    template <class... Items>
    App& add_systems(const ScheduleLabel& label, Items&&... items) {
        Schedule& s = schedule(label);
        (s.add(into_configs(std::forward<Items>(items))), ...);
        return *this;
    }
    template <class... Configs>
    App& configure_sets(const ScheduleLabel& label, Configs... configs) {
        Schedule& s = schedule(label);
        (s.configure_set(std::move(configs)), ...);
        return *this;
    }
    Schedule& schedule(const ScheduleLabel& label);
    // Runs one schedule now (nothing when it has no systems).
    void run_schedule(const ScheduleLabel& label);
    // Applies to every schedule, present and future.
    App& set_executor_options(const ExecutorOptions& options);

    // ---- resources and events -------------------------------------------------------------------
    template <class T>
    App& insert_resource(T value) {
        world_->insert_resource(std::move(value));
        return *this;
    }
    template <class T>
    App& insert_resource_if_absent(T value) {
        world_->insert_resource_if_absent(std::move(value));
        return *this;
    }
    template <class T>
    App& init_resource() {
        world_->init_resource<T>();
        return *this;
    }
    template <class T>
    App& insert_non_send_resource(T value) {
        world_->insert_non_send_resource(std::move(value));
        return *this;
    }
    template <class T>
    App& add_event() {
        world_->add_event<T>();
        return *this;
    }

    // ---- states ---------------------------------------------------------------------------------
    // Registers a state with its initial value and queues the first transition record (nothing left,
    // initial entered), so OnEnter(initial) runs in the start-up transition step.
    template <StateValue S>
    App& init_state(S initial = S{}) {
        detail::StateRegistry& registry = state_registry(type_name<S>());
        if (registry.find(type_index<S>())) {
            log::error("state {} is already registered", type_name<S>());
            return *this;
        }
        world_->insert_resource(State<S>(initial));
        world_->init_resource<NextState<S>>();
        world_->add_event<StateTransitionEvent<S>>();
        registry.add(std::make_unique<detail::RootStateDriver<S>>(initial));
        return *this;
    }
    // Registers a sub-state that exists only while its parent state holds `source`; it comes into
    // existence with `initial` (or a pending request).
    template <StateValue S, StateValue P>
    App& add_sub_state(P source, S initial = S{}) {
        detail::StateRegistry& registry = state_registry(type_name<S>());
        const detail::StateDriver* parent = registry.find(type_index<P>());
        if (!parent) {
            log::error("sub-state {} needs its parent state {} registered first", type_name<S>(), type_name<P>());
            std::abort();
        }
        if (registry.find(type_index<S>())) {
            log::error("state {} is already registered", type_name<S>());
            return *this;
        }
        world_->init_resource<NextState<S>>();
        world_->add_event<StateTransitionEvent<S>>();
        registry.add(std::make_unique<detail::SubStateDriver<S, P>>(parent, source, initial));
        return *this;
    }

    // ---- running --------------------------------------------------------------------------------
    // One frame; the first call runs start-up first.
    void update();
    // Start-up only (the transition step and Startup), when it has not run yet.
    void startup();
    // Hands the loop to the runner (the headless default calls update() until an exit is requested).
    [[nodiscard]] AppExit run();
    // A runner plug-in (the window layer) takes over the main loop.
    App& set_runner(Runner runner);
    // Called after PostUpdate in every frame, in the order added.
    App& add_render_hook(RenderHook hook);
    // Set once a frame in which AppExit was sent has ended.
    const std::optional<AppExit>& exit_requested() const { return exit_; }

private:
    App& add_boxed_plugin(std::size_t type, std::string_view name, std::unique_ptr<Plugin> plugin);
    detail::StateRegistry& state_registry(std::string_view state_name);
    void run_state_transitions();
    void check_exit();

    // Destroyed in reverse: schedules (and the systems' own state) first, then the world with its
    // resources, then the plug-ins' data.
    std::vector<std::unique_ptr<Plugin>> plugins_;
    std::vector<std::size_t> plugin_types_;
    std::unique_ptr<World> world_;
    std::map<ScheduleLabel, std::unique_ptr<Schedule>> schedules_;
    ExecutorOptions options_;
    Runner runner_;
    std::vector<RenderHook> render_hooks_;
    EventCursor exit_cursor_;
    std::optional<AppExit> exit_;
    bool started_ = false;
};

// The framework's own plug-ins: log level, Time, state support. Replace or configure members with
// set() and disable() before adding the group.
PluginGroup default_plugins();

// Frame time from the system clocks, or from injected ones.
class TimePlugin final : public Plugin {
public:
    TimePlugin() = default;
    explicit TimePlugin(Clocks clocks) : clocks_(std::move(clocks)) {}
    void build(App& app) override;

private:
    Clocks clocks_ = Clocks::system();
};

// Sets the maximum log level when added.
class LogPlugin final : public Plugin {
public:
    LogPlugin() = default;
    explicit LogPlugin(log::Level level) : level_(level) {}
    void build(App& app) override;

private:
    std::optional<log::Level> level_;
};

}  // namespace engine
