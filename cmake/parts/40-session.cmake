# Session, hand-off and their storage: credential-store slots, owner-only fallback files, the strict
# JSON records, the stored session and the hand-off to the game client.

# Slot names, limits and the UTF-16 text encoding; shared by every store.
add_library(platform_credential_entry STATIC platform/credential_store.cpp)
target_link_libraries(platform_credential_entry PUBLIC tovik_base fmt::fmt)

# The system store: the Credential Manager on Windows, the Secret Service (libsecret) on Linux.
if(WIN32)
  add_library(platform_credentials STATIC platform/windows/credential_store.cpp)
  target_link_libraries(platform_credentials PUBLIC platform_credential_entry PRIVATE platform_win32 advapi32)
else()
  add_library(platform_credentials STATIC platform/linux/credential_store.cpp)
  target_link_libraries(platform_credentials PUBLIC platform_credential_entry PRIVATE PkgConfig::LIBSECRET Threads::Threads)
endif()

add_library(platform_credentials_fake STATIC platform/fake/memory_credential_store.cpp)
target_link_libraries(platform_credentials_fake PUBLIC platform_credential_entry)

if(WIN32)
  add_library(platform_private_file STATIC platform/windows/private_file.cpp)
  target_link_libraries(platform_private_file PUBLIC tovik_base PRIVATE fmt::fmt platform_shell platform_win32)
else()
  add_library(platform_private_file STATIC platform/linux/private_file.cpp)
  target_link_libraries(platform_private_file PUBLIC tovik_base PRIVATE fmt::fmt platform_shell)
endif()

add_library(tovik_json STATIC src/core/json_reader.cpp)
target_link_libraries(tovik_json PUBLIC tovik_base PRIVATE fmt::fmt)

add_library(tovik_session STATIC src/core/session_store.cpp src/core/handoff.cpp)
target_link_libraries(tovik_session PUBLIC tovik_json platform_credential_entry platform_private_file engine_log
                                           tovik_base)

tovik_add_test(NAME platform_credential_store_tests SOURCES tests/platform/credential_store_test.cpp
               LIBS platform_credentials_fake)
if(NOT WIN32)
  tovik_add_test(NAME platform_private_file_tests SOURCES tests/platform/private_file_test.cpp
                 LIBS platform_private_file)
  tovik_add_test(NAME platform_secret_service_unreachable_tests
                 SOURCES tests/platform/secret_service_unreachable_test.cpp LIBS tovik_session platform_credentials
                 LABELS threads)
endif()
tovik_add_test(NAME core_json_reader_tests SOURCES tests/core/json_reader_test.cpp LIBS tovik_json)
# The planted links are POSIX symbolic links (the Windows private files are tested in
# platform_windows_tests).
tovik_add_test(NAME core_session_store_tests SOURCES tests/core/session_store_test.cpp tests/core/session_fixture.hpp
               LIBS tovik_session platform_credentials_fake
               LINUX_ONLY SessionStore.planted_link_in_place_of_the_session_file_is_not_followed)
tovik_add_test(NAME core_handoff_tests SOURCES tests/core/handoff_test.cpp tests/core/session_fixture.hpp
               LIBS tovik_session platform_credentials_fake
               LINUX_ONLY Handoff.planted_link_in_place_of_a_slot_file_is_neither_read_nor_followed)

if(NOT WIN32)
  # Against a real Secret Service: the script starts a private bus and an unlocked keyring daemon,
  # then runs the program inside them, so the cases cannot be listed one by one.
  add_executable(platform_secret_service_tests tests/platform/secret_service_test.cpp)
  target_link_libraries(platform_secret_service_tests PRIVATE tovik_session platform_credentials GTest::gtest
                                                              GTest::gtest_main)
  add_test(NAME platform_secret_service_tests
           COMMAND ${CMAKE_SOURCE_DIR}/tests/platform/run_with_keyring.sh $<TARGET_FILE:platform_secret_service_tests>)
  set_tests_properties(platform_secret_service_tests PROPERTIES TIMEOUT 120 LABELS threads)
  tovik_thread_test(platform_secret_service_tests)
endif()
