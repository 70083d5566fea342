# The login-server connection: TLS with the pinned certificate, frames, requests and answers, the
# connection task, the status probe, the background image and the legal texts; with the loopback
# login server the tests and the benchmark talk to.
set(SERVER_CERT_PIN "" CACHE STRING
    "SHA-256 of the login server's certificate (DER), 64 hexadecimal characters; empty refuses every server")

add_library(tovik_networking STATIC
  src/networking/errors.cpp
  src/networking/rules.cpp
  src/networking/connection.cpp
  src/networking/request_channel.cpp
  src/networking/ulmora.cpp
  src/networking/client.cpp
  src/networking/plugin.cpp
  src/networking/status.cpp
  src/networking/background.cpp)
target_link_libraries(tovik_networking PUBLIC protocol tovik_locale core_device_info engine_app tovik_asio
                                              OpenSSL::SSL OpenSSL::Crypto fmt::fmt)
target_compile_definitions(tovik_networking PRIVATE TOVIK_SERVER_CERT_PIN="${SERVER_CERT_PIN}")

# The loopback login server: scripted for the tests, a small real one for the benchmark and local runs.
add_executable(login-server tools/login-server/main.cpp)
target_link_libraries(login-server PRIVATE protocol OpenSSL::SSL OpenSSL::Crypto Threads::Threads)

tovik_add_test(NAME networking_tests
  SOURCES tests/networking/connection_test.cpp tests/networking/rules_test.cpp
          tests/networking/task_test.cpp
  LIBS tovik_networking)
add_dependencies(networking_tests login-server)
target_compile_definitions(networking_tests PRIVATE TOVIK_LOGIN_SERVER="$<TARGET_FILE:login-server>")
