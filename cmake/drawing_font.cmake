# The console font with which the tools draw pictures of text, decompressed once.
include_guard(GLOBAL)
set(KAVIN_DRAWING_FONT_SOURCE /usr/share/consolefonts/Lat2-Terminus16.psf.gz)
set(KAVIN_DRAWING_FONT ${CMAKE_BINARY_DIR}/tools/drawing_font.psf)
add_custom_command(OUTPUT ${KAVIN_DRAWING_FONT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/tools
  COMMAND sh -c "gzip -dc \"$1\" > \"$2\"" sh ${KAVIN_DRAWING_FONT_SOURCE} ${KAVIN_DRAWING_FONT}
  DEPENDS ${KAVIN_DRAWING_FONT_SOURCE}
  COMMENT "Decompressing the console font for the drawing tools"
  VERBATIM)
