# The page images that the emulated hand scanner reads, in the program directory.
include(${CMAKE_CURRENT_LIST_DIR}/drawing_font.cmake)
set(KAVIN_SCAN_PAGES
  ${KAVIN_PROGRAM_DIR}/dopis-nastojato.pbm ${KAVIN_PROGRAM_DIR}/dopis-nalezato.pbm
  ${KAVIN_PROGRAM_DIR}/sloupec-nastojato.pbm ${KAVIN_PROGRAM_DIR}/sloupec-nalezato.pbm
  ${KAVIN_PROGRAM_DIR}/fotografie.pgm)
add_custom_command(OUTPUT ${KAVIN_SCAN_PAGES}
  COMMAND make_scan_pages ${KAVIN_DRAWING_FONT} ${KAVIN_PROGRAM_DIR}
  DEPENDS make_scan_pages ${KAVIN_DRAWING_FONT}
  COMMENT "Drawing the page images for the scanner"
  VERBATIM)
list(APPEND KAVIN_DATA_OUTPUTS ${KAVIN_SCAN_PAGES})
