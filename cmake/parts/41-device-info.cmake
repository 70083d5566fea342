# The device identity record: what the operating system tells about the computer (platform), and
# the launcher's collector with its process-wide slot (core).
if(WIN32)
  # WMI, the SMBIOS table and the registry.
  tovik_windows_sources(tovik_device_sources device_facts device_display)
  add_library(platform_device STATIC platform/device_parsers.cpp platform/device_windows_rules.cpp
                                     ${tovik_device_sources})
  target_link_libraries(platform_device PUBLIC fmt::fmt PRIVATE platform_win32 ole32 oleaut32 wbemuuid)
else()
  add_library(platform_device STATIC
    platform/device_parsers.cpp
    platform/device_windows_rules.cpp
    platform/${tovik_os}/device_facts.cpp
    platform/${tovik_os}/device_display.cpp)
  target_link_libraries(platform_device PUBLIC fmt::fmt PRIVATE PkgConfig::XRANDR PkgConfig::X11)
endif()

# The readers' cases run against Linux fixture trees (/proc, /sys, /etc) and a fake X server.
set(tovik_device_fact_tests tests/platform/device_facts_test.cpp)
if(WIN32)
  set(tovik_device_fact_tests "")
endif()
tovik_add_test(NAME platform_device_tests
  SOURCES tests/platform/device_parsers_test.cpp
          tests/platform/device_windows_rules_test.cpp
          ${tovik_device_fact_tests}
  LIBS platform_device)

add_library(core_device_info STATIC src/core/device_info.cpp)
target_link_libraries(core_device_info PUBLIC platform_device protocol)

# The collector reads the device facts (TOVIK_WINDOWS_PENDING: not written for Windows yet).
if(NOT TOVIK_WINDOWS_PENDING)
  tovik_add_test(NAME core_device_info_tests SOURCES tests/core/device_info_test.cpp LIBS core_device_info
                 LABELS threads)
endif()

add_library(core_device_info_plugin STATIC src/core/device_info_plugin.cpp)
target_link_libraries(core_device_info_plugin PUBLIC core_device_info engine_app)

# A process that may start no thread is made with a POSIX resource limit.
set(tovik_thread_limit_tests tests/core/device_info_plugin_thread_limit_test.cpp)
if(WIN32)
  set(tovik_thread_limit_tests "")
endif()
if(NOT TOVIK_WINDOWS_PENDING)
  tovik_add_test(NAME core_device_info_plugin_tests
                 SOURCES tests/core/device_info_plugin_test.cpp ${tovik_thread_limit_tests}
                 LIBS core_device_info_plugin LABELS threads)
endif()
