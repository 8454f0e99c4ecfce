# The console font from Debian's console-setup-linux with which the host draws text mode
# and the tools draw pictures of text, decompressed once for all of them.
include_guard(GLOBAL)
set(KAVIN_DRAWING_FONT_SOURCE /usr/share/consolefonts/Lat2-Terminus16.psf.gz)
if(NOT EXISTS ${KAVIN_DRAWING_FONT_SOURCE})
  message(FATAL_ERROR "${KAVIN_DRAWING_FONT_SOURCE} is missing: install the Debian package console-setup-linux")
endif()
set(KAVIN_DRAWING_FONT ${CMAKE_BINARY_DIR}/tools/drawing_font.psf)
add_custom_command(OUTPUT ${KAVIN_DRAWING_FONT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/tools
  COMMAND sh -c "gzip -dc \"$1\" > \"$2\"" sh ${KAVIN_DRAWING_FONT_SOURCE} ${KAVIN_DRAWING_FONT}
  DEPENDS ${KAVIN_DRAWING_FONT_SOURCE}
  COMMENT "Decompressing the console font"
  VERBATIM)
