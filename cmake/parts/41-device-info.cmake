# The device identity record: what the operating system tells about the computer (platform), and
# the launcher's collector with its process-wide slot (core).
add_library(platform_device STATIC
  platform/device_parsers.cpp
  platform/device_windows_rules.cpp
  platform/${tovik_os}/device_facts.cpp
  platform/${tovik_os}/device_display.cpp)
if(WIN32)
  target_link_libraries(platform_device PUBLIC fmt::fmt PRIVATE platform_win32 iphlpapi user32)
  # The Linux readers' tests build fixture trees of /proc and /sys; the Windows readers are tested
  # against the system with the other Windows services.
  tovik_add_test(NAME platform_device_tests
    SOURCES tests/platform/device_parsers_test.cpp
            tests/platform/device_windows_rules_test.cpp
    LIBS platform_device)
else()
  target_link_libraries(platform_device PUBLIC fmt::fmt PRIVATE PkgConfig::XRANDR PkgConfig::X11)
  tovik_add_test(NAME platform_device_tests
    SOURCES tests/platform/device_parsers_test.cpp
            tests/platform/device_windows_rules_test.cpp
            tests/platform/device_facts_test.cpp
    LIBS platform_device)
endif()

add_library(core_device_info STATIC src/core/device_info.cpp)
target_link_libraries(core_device_info PUBLIC platform_device protocol)

tovik_add_test(NAME core_device_info_tests SOURCES tests/core/device_info_test.cpp LIBS core_device_info
               LABELS threads)

add_library(core_device_info_plugin STATIC src/core/device_info_plugin.cpp)
target_link_libraries(core_device_info_plugin PUBLIC core_device_info engine_app)

tovik_add_test(NAME core_device_info_plugin_tests SOURCES tests/core/device_info_plugin_test.cpp
               LIBS core_device_info_plugin LABELS threads)
