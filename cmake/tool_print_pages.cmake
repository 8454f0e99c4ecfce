# Pages of print in the typefaces of other programs, with their text, on which the text
# recognition is developed (develop/) and measured (measure/) by bench/print_pages_bench.
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo cairo-pdf)
target_link_libraries(make_print_pages PRIVATE PkgConfig::PANGOCAIRO PkgConfig::LEPTONICA)
set(KAVIN_PRINT_PAGES_DIR ${CMAKE_BINARY_DIR}/print-pages)
# Fontconfig keeps its caches until the process ends, which a leak checker reports.
add_custom_command(OUTPUT ${KAVIN_PRINT_PAGES_DIR}/made
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:make_print_pages>
    ${KAVIN_PRINT_PAGES_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${KAVIN_PRINT_PAGES_DIR}/made
  DEPENDS make_print_pages
  COMMENT "Setting the pages of print for measuring the text recognition"
  VERBATIM)
# No test reads them; a sanitizer's build makes them only for the benchmark.
if(KAVIN_SANITIZE)
  add_custom_target(kavin_print_pages DEPENDS ${KAVIN_PRINT_PAGES_DIR}/made)
else()
  add_custom_target(kavin_print_pages ALL DEPENDS ${KAVIN_PRINT_PAGES_DIR}/made)
endif()
