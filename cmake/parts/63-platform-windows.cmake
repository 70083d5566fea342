# The Windows forms of the platform services against the real system (Wine's registry, Credential
# Manager, kernel objects, shell folders and file system in the cross build). The cases that need
# a second process start this test program again as their helper.
if(WIN32)
  tovik_add_test(NAME platform_windows_tests
    SOURCES tests/platform/windows/named_objects_test.cpp
            tests/platform/windows/settings_store_test.cpp
            tests/platform/windows/credential_store_test.cpp
            tests/platform/windows/files_test.cpp
            tests/platform/windows/app_entries_test.cpp
            tests/platform/windows/device_facts_test.cpp
            tests/platform/message_box_test.cpp
            tests/platform/windows/windows_test_support.hpp
    LIBS platform_shell platform_private_file platform_credentials platform_child_process platform_desktop
         platform_device platform_win32 advapi32 user32 shell32 ole32 uuid)

  # The notification-area icon needs a desktop with a shell, which Wine has only with a display
  # (the message box cases above want none: with one they hang on a box); without one its cases
  # are skipped.
  tovik_add_test(NAME platform_windows_tray_tests SOURCES tests/platform/windows/tray_icon_test.cpp
                 LIBS platform_desktop platform_win32 user32 shell32)
endif()
