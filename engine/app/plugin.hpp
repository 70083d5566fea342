#pragma once
// Plug-ins bundle registrations. A plug-in's build runs when it is added, so the order in which
// plug-ins are added is the order in which they register. A group is an ordered list of plug-ins
// whose members can be replaced (set) or left out (disable) before the group is added.
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/log/log.hpp"
#include "engine/ecs/component.hpp"

namespace engine {

class App;

class Plugin {
public:
    virtual ~Plugin() = default;
    virtual void build(App& app) = 0;
};

template <class P>
concept PluginType = std::is_base_of_v<Plugin, P> && std::is_move_constructible_v<P>;

class PluginGroup {
public:
    struct Member {
        std::size_t type;
        std::string_view name;
        std::unique_ptr<Plugin> plugin;
        bool enabled = true;
    };

    template <PluginType P>
    PluginGroup add(P plugin) && {
        members_.push_back(Member{type_index<P>(), type_name<P>(), std::make_unique<P>(std::move(plugin)), true});
        return std::move(*this);
    }
    // Replaces the member of this type, keeping its place in the group.
    template <PluginType P>
    PluginGroup set(P plugin) && {
        for (auto& m : members_) {
            if (m.type == type_index<P>()) {
                m.plugin = std::make_unique<P>(std::move(plugin));
                return std::move(*this);
            }
        }
        log::error("plug-in group has no member {} to replace", type_name<P>());
        return std::move(*this);
    }
    template <PluginType P>
    PluginGroup disable() && {
        for (auto& m : members_)
            if (m.type == type_index<P>()) m.enabled = false;
        return std::move(*this);
    }
    template <PluginType P>
    bool contains() const {
        for (auto& m : members_)
            if (m.type == type_index<P>() && m.enabled) return true;
        return false;
    }

    std::vector<Member>& members() { return members_; }

private:
    std::vector<Member> members_;
};

}  // namespace engine
