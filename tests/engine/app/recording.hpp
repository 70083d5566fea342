#pragma once
// Recording systems for framework tests: each instance of step<N> appends N to the Trace resource,
// so a test reads the order in which systems ran.
#include <string>
#include <vector>

#include "engine/app/app.hpp"

namespace engine::testing {

struct Trace {
    std::vector<std::string> items;
    void push(std::string s) { items.push_back(std::move(s)); }
};

template <int N>
void step(ResMut<Trace> trace) {
    trace->push(std::to_string(N));
}

// A system that records a fixed label (distinct label types give distinct systems).
template <class Label>
void mark(ResMut<Trace> trace) {
    trace->push(std::string(Label::text));
}

}  // namespace engine::testing
