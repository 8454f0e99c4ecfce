# The start-up picture, drawn with the console font.
include(${CMAKE_CURRENT_LIST_DIR}/drawing_font.cmake)
set(KAVIN_LOGO ${KAVIN_PROGRAM_DIR}/logo.bmp)
add_custom_command(OUTPUT ${KAVIN_LOGO}
  COMMAND make_logo ${KAVIN_DRAWING_FONT} ${KAVIN_LOGO}
  DEPENDS make_logo ${KAVIN_DRAWING_FONT}
  COMMENT "Drawing the start-up picture logo.bmp"
  VERBATIM)
list(APPEND KAVIN_DATA_OUTPUTS ${KAVIN_LOGO})
