// layout-harness FIXTURE.json [BASE_DIR]: prints the computed boxes of a layout fixture as JSON.
// Relative font paths are taken from BASE_DIR (default: the current directory).

#include <fstream>
#include <iostream>

#include "engine/ui/harness.hpp"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: layout-harness FIXTURE.json [BASE_DIR]\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "layout-harness: cannot open " << argv[1] << "\n";
        return 1;
    }
    nlohmann::json fixture = nlohmann::json::parse(in, nullptr, false);
    if (fixture.is_discarded()) {
        std::cerr << "layout-harness: " << argv[1] << " is not JSON\n";
        return 1;
    }
    auto result = engine::ui::run_layout_harness(fixture, argc == 3 ? argv[2] : ".");
    if (!result) {
        std::cerr << "layout-harness: " << result.error().message << "\n";
        return 1;
    }
    std::cout << result->dump(1) << "\n";
    return 0;
}
