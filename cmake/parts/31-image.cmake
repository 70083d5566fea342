# CPU images: PNG/JPEG decoding and Lanczos resampling.
add_library(engine_image STATIC engine/image/image.cpp)
target_link_libraries(engine_image PRIVATE tovik_stb)

tovik_add_test(NAME engine_image_tests SOURCES tests/engine/image/image_test.cpp LIBS engine_image tovik_stb)
