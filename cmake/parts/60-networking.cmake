# The login-server connection: TLS with the pinned certificate, frames, requests and answers, the
# connection task, the status probe, the background image and the legal texts; with the loopback
# login server the tests and the benchmark talk to.
set(SERVER_CERT_PIN "" CACHE STRING
    "SHA-256 of the login server's certificate (DER), 64 hexadecimal characters; empty refuses every server")

add_library(tovik_networking STATIC
  src/networking/errors.cpp
  src/networking/rules.cpp
  src/networking/pinning.cpp
  src/networking/tls_stream.cpp
  src/networking/watchdog.cpp
  src/networking/frames.cpp
  src/networking/connection.cpp
  src/networking/request_channel.cpp
  src/networking/connection_task.cpp
  src/networking/client.cpp
  src/networking/plugin.cpp
  src/networking/status.cpp
  src/networking/background.cpp)
target_link_libraries(tovik_networking PUBLIC protocol tovik_locale core_device_info engine_app tovik_asio platform_shell
                                              OpenSSL::SSL OpenSSL::Crypto fmt::fmt)
target_compile_definitions(tovik_networking PRIVATE TOVIK_SERVER_CERT_PIN="${SERVER_CERT_PIN}")

# The loopback login server: scripted for the tests, a small real one for the benchmark and local runs.
add_executable(login-server tools/login-server/main.cpp)
target_link_libraries(login-server PRIVATE protocol OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
if(WIN32)
  target_link_libraries(login-server PRIVATE ws2_32)
endif()

# The connection reports the device record (TOVIK_WINDOWS_PENDING: not written for Windows yet).
if(NOT TOVIK_WINDOWS_PENDING)
  tovik_add_test(NAME networking_tests
    SOURCES tests/networking/connection_test.cpp tests/networking/rules_test.cpp
            tests/networking/task_test.cpp tests/networking/background_test.cpp
    LIBS tovik_networking LABELS threads
    # The test authority comes from a shell script, and the reference server is the system's openssl.
    LINUX_ONLY ConnectionTest.certificate_signed_by_an_authority_but_not_pinned_is_refused_and_logged
               ReferenceServer.handshake_with_openssl_succeeds_only_with_its_pin)
  add_dependencies(networking_tests login-server)
  target_compile_definitions(networking_tests PRIVATE TOVIK_LOGIN_SERVER="$<TARGET_FILE:login-server>")
endif()

tovik_add_benchmark(NAME networking_bench SOURCES bench/networking/round_trip_bench.cpp LIBS tovik_networking)
if(TARGET networking_bench)
  add_dependencies(networking_bench login-server)
  target_compile_definitions(networking_bench PRIVATE TOVIK_LOGIN_SERVER="$<TARGET_FILE:login-server>")
endif()

# The legal texts over HTTPS. The test variant alone has the setting that names a test authority.
add_library(tovik_networking_legal STATIC src/networking/legal.cpp)
target_link_libraries(tovik_networking_legal PUBLIC tovik_json tovik_locale engine_app CURL::libcurl fmt::fmt)
add_library(tovik_networking_legal_testing STATIC src/networking/legal.cpp)
target_link_libraries(tovik_networking_legal_testing PUBLIC tovik_json tovik_locale engine_app CURL::libcurl fmt::fmt)
target_compile_definitions(tovik_networking_legal_testing PUBLIC TOVIK_LEGAL_TEST_CA_FILE=1)

# Against the system's nginx with a test authority made by a shell script.
if(NOT WIN32)
  tovik_add_test(NAME networking_legal_tests
    SOURCES tests/networking/legal_test.cpp
    LIBS tovik_networking_legal_testing)
  target_compile_definitions(networking_legal_tests PRIVATE TOVIK_NGINX="/usr/sbin/nginx")
endif()
