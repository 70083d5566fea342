# Compiler settings shared by every target of the project.
add_compile_options(-Wall -Wextra -Wpedantic)
if(TOVIK_WERROR)
  add_compile_options(-Werror)
endif()
if(TOVIK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TOVIK_TSAN)
  if(TOVIK_SANITIZE)
    message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer (TOVIK_SANITIZE)")
  endif()
  # Asio's handler fences (std::atomic_thread_fence) draw GCC's "not supported with
  # -fsanitize=thread" warning; its queues are guarded by mutexes, which the sanitizer does see.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
  add_link_options(-fsanitize=thread)
endif()
if(TOVIK_SANITIZE OR TOVIK_TSAN)
  # Every instrumented test program carries its own copy of the libraries it links. With the debug
  # sections compressed and the programs linked position-dependent (so the sanitizers' data for
  # each check needs no relocation at start-up), a sanitizer build tree takes half the disk; lld
  # links each of these programs in a few seconds where the default linker takes half a minute.
  add_compile_options(-gz)
  add_link_options(-gz -no-pie)
  find_program(TOVIK_LLD ld.lld)
  if(TOVIK_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# tovik_add_test(NAME name SOURCES ... LIBS ... [LABELS ...] [LOCKS ...] [LINUX_ONLY ...]): one GoogleTest
# program whose cases ctest lists one by one; LOCKS names resources its cases must hold alone (ctest
# RESOURCE_LOCK); LINUX_ONLY names cases (GoogleTest patterns) that need Linux and are registered in
# the Linux build only.
function(tovik_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;LOCKS;LINUX_ONLY" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(NOT T_TIMEOUT AND WIN32)
    # Under Wine a case takes a few seconds at most; one whose program hangs at its exit (Wine now
    # and then does) is ended after a minute and run again by scripts/test-windows.
    set(T_TIMEOUT 60)
  elseif(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # Tests find fixtures and built tools through these two paths (as macros and in the environment).
  target_compile_definitions(${T_NAME} PRIVATE TOVIK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                               TOVIK_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(props TIMEOUT ${T_TIMEOUT} ENVIRONMENT "TOVIK_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if("threads" IN_LIST T_LABELS)
    tovik_thread_test(${T_NAME})
  endif()
  # Tests that take machine-wide names (named mutexes) never run beside each other.
  if(T_LOCKS)
    list(APPEND props RESOURCE_LOCK "${T_LOCKS}")
  endif()
  set(filter "")
  if(T_LINUX_ONLY AND NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    list(JOIN T_LINUX_ONLY ":" patterns)
    set(filter TEST_FILTER "-${patterns}")
  endif()
  # Listing the cases starts the program; under Wine (the Windows build) that can take seconds.
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    ${filter}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    PROPERTIES ${props})
endfunction()

# tovik_add_benchmark(NAME name SOURCES ... LIBS ...): a Google Benchmark program (not run by ctest).
function(tovik_add_benchmark)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT TOVIK_BENCHMARKS)
    return()
  endif()
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# Programs whose tests start threads carry the label "threads"; the target threads_tests builds
# just them (the ThreadSanitizer build runs nothing else).
if(NOT TARGET threads_tests)
  add_custom_target(threads_tests)
endif()
function(tovik_thread_test target)
  add_dependencies(threads_tests ${target})
endfunction()
