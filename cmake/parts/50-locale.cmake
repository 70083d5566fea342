# Localisation core: the Fluent parser and formatter, the six bundles, translate, the interface
# language and its storage, with the message catalogues compiled in.

# Each catalogue comes from locales/<code>.ftl; a language whose catalogue is not written yet
# uses the small placeholder under tests/core/locale/fixtures so the library and its tests build.
# The glob makes the build notice when a catalogue appears.
file(GLOB tovik_locale_present CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/locales/*.ftl)
set(tovik_catalogues "")
set(tovik_placeholder_catalogues "")
foreach(code IN ITEMS en pt-BR es fr nl ja)
  set(real ${CMAKE_SOURCE_DIR}/locales/${code}.ftl)
  if(real IN_LIST tovik_locale_present)
    list(APPEND tovik_catalogues ${real})
  else()
    list(APPEND tovik_catalogues ${CMAKE_SOURCE_DIR}/tests/core/locale/fixtures/${code}.ftl)
    list(APPEND tovik_placeholder_catalogues ${code})
  endif()
endforeach()
if(tovik_placeholder_catalogues)
  message(STATUS "Locale: placeholder catalogues for ${tovik_placeholder_catalogues}")
endif()

set(tovik_catalogues_cpp ${CMAKE_BINARY_DIR}/generated/core/locale/catalogues.cpp)
add_custom_command(
  OUTPUT ${tovik_catalogues_cpp}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${tovik_catalogues_cpp} "-DINPUTS=${tovik_catalogues}"
          -P ${CMAKE_SOURCE_DIR}/src/core/locale/embed_catalogues.cmake
  DEPENDS ${tovik_catalogues} ${CMAKE_SOURCE_DIR}/src/core/locale/embed_catalogues.cmake
  COMMENT "Embedding the message catalogues"
  VERBATIM)

add_library(tovik_locale STATIC
  src/core/locale/fluent_parser.cpp
  src/core/locale/format.cpp
  src/core/locale/language.cpp
  src/core/locale/translate.cpp
  ${tovik_catalogues_cpp})
target_link_libraries(tovik_locale PUBLIC engine_log fmt::fmt)

tovik_add_test(NAME core_locale_tests
  SOURCES tests/core/locale/fluent_test.cpp
          tests/core/locale/translate_test.cpp
          tests/core/locale/language_test.cpp
  LIBS tovik_locale)

# The process-wide table can be set once per process, so its cases live in a program of their own.
tovik_add_test(NAME core_locale_global_tests
  SOURCES tests/core/locale/translate_global_test.cpp
  LIBS tovik_locale)

# Peer test against the reference implementation under the machine's Node.js, which a program
# under Wine cannot start.
if(NOT WIN32)
  tovik_add_test(NAME core_locale_peer_tests
    SOURCES tests/core/locale/fluent_peer_test.cpp
    LIBS tovik_locale nlohmann_json::nlohmann_json)
endif()

# The plug-in, its resources and systems need the application framework.
if(TARGET engine_app)
  add_library(tovik_locale_plugin STATIC src/core/locale/plugin.cpp)
  target_link_libraries(tovik_locale_plugin PUBLIC tovik_locale engine_app)

  tovik_add_test(NAME core_locale_plugin_tests
    SOURCES tests/core/locale/plugin_test.cpp
    LIBS tovik_locale_plugin)
endif()
