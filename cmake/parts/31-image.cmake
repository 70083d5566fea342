# CPU images: PNG/JPEG decoding and Lanczos resampling.
add_library(engine_image STATIC engine/image/image.cpp engine/image/png_decoder.cpp engine/image/jpeg_decoder.cpp)
target_link_libraries(engine_image PRIVATE PkgConfig::SPNG JPEG::JPEG)

tovik_add_test(NAME engine_image_tests SOURCES tests/engine/image/image_test.cpp LIBS engine_image tovik_stb ZLIB::ZLIB)
target_compile_definitions(engine_image_tests PRIVATE TOVIK_IMAGE_SEED_DIR="${CMAKE_SOURCE_DIR}/tools/image-fuzz/seeds")

# The decoders under libFuzzer, built with clang apart from this build; bounded in time and memory.
find_program(TOVIK_FUZZ_CXX NAMES clang++ clang++-14)
if(TOVIK_FUZZ_CXX AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME image_fuzz
           COMMAND ${CMAKE_SOURCE_DIR}/tools/image-fuzz/run.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/image-fuzz 60)
  set_tests_properties(image_fuzz PROPERTIES LABELS fuzz TIMEOUT 900 ENVIRONMENT "FUZZ_CXX=${TOVIK_FUZZ_CXX}")
endif()

# Decoding a background-sized image with these decoders and with stb_image, which they replaced.
tovik_add_benchmark(NAME image_bench SOURCES bench/engine/image_bench.cpp LIBS engine_image tovik_stb ZLIB::ZLIB)
