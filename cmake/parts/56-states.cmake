# The application state and the sign-in sub-state.
add_library(tovik_states STATIC src/states/states.cpp)
target_link_libraries(tovik_states PUBLIC engine_app)

tovik_add_test(NAME states_tests SOURCES tests/states/states_test.cpp LIBS tovik_states)
