# The sample pages, where the command that loads a Windows bitmap finds them.
include(${CMAKE_CURRENT_LIST_DIR}/drawing_font.cmake)
set(KAVIN_SAMPLE_PAGES
  ${KAVIN_PROGRAM_DIR}/DOPIS.BMP ${KAVIN_PROGRAM_DIR}/NOVINY.BMP ${KAVIN_PROGRAM_DIR}/BAREVNA.BMP)
add_custom_command(OUTPUT ${KAVIN_SAMPLE_PAGES}
  COMMAND make_samples ${KAVIN_DRAWING_FONT} ${KAVIN_PROGRAM_DIR}
  DEPENDS make_samples ${KAVIN_DRAWING_FONT}
  COMMENT "Drawing the sample pages"
  VERBATIM)
list(APPEND KAVIN_DATA_OUTPUTS ${KAVIN_SAMPLE_PAGES})
