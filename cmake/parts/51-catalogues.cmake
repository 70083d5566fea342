# The shipped message catalogues (locales/*.ftl) checked through the localisation library's parser.
if(TARGET tovik_locale)
  tovik_add_test(NAME core_locale_catalogue_tests
                 SOURCES tests/core/locale/catalogue_test.cpp
                 LIBS tovik_locale)
endif()
