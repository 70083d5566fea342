# The password rules of the protocol library: pure, no I/O; ICU gives the full lower-case mapping
# and the white-space property.
add_library(protocol_password STATIC protocol/password.cpp)
target_link_libraries(protocol_password PUBLIC tovik_base PRIVATE PkgConfig::ICU)

tovik_add_test(NAME protocol_password_tests SOURCES tests/protocol/password_test.cpp
               LIBS protocol_password)
