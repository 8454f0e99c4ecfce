# The fuzz targets of the picture readers: libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer, built by clang in a configuration of their own, e.g.
#   CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja -DKAVIN_FUZZ=ON && cmake --build build-fuzz
#   build-fuzz/picture_seeds seeds && build-fuzz/picture_fuzz -max_total_time=60 corpus seeds
foreach(target picture_fuzz picture_decoder_fuzz)
  add_executable(${target} fuzz/${target}.cpp)
  target_link_libraries(${target} PRIVATE kavin_test_support)
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
endforeach()
add_executable(picture_seeds fuzz/picture_seeds.cpp)
target_link_libraries(picture_seeds PRIVATE kavin_test_support)
