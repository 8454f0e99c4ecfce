# The screen font font.def, from the Terminus console font of console-setup-linux in its
# larger set of 512 glyphs: the same letters as the host's text mode, and also the Greek
# letters and mathematical signs of the code page's upper half.
set(KAVIN_SCREEN_FONT_SOURCE /usr/share/consolefonts/Uni2-Terminus16.psf.gz)
if(NOT EXISTS ${KAVIN_SCREEN_FONT_SOURCE})
  message(FATAL_ERROR "${KAVIN_SCREEN_FONT_SOURCE} is missing: install the Debian package console-setup-linux")
endif()
set(KAVIN_SCREEN_CONSOLE_FONT ${CMAKE_BINARY_DIR}/tools/Uni2-Terminus16.psf)
add_custom_command(OUTPUT ${KAVIN_SCREEN_CONSOLE_FONT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/tools
  COMMAND sh -c "gzip -dc \"$1\" > \"$2\"" sh ${KAVIN_SCREEN_FONT_SOURCE} ${KAVIN_SCREEN_CONSOLE_FONT}
  DEPENDS ${KAVIN_SCREEN_FONT_SOURCE}
  COMMENT "Decompressing the console font of the screen font"
  VERBATIM)

set(KAVIN_SCREEN_FONT ${KAVIN_PROGRAM_DIR}/font.def)
add_custom_command(OUTPUT ${KAVIN_SCREEN_FONT}
  COMMAND make_font ${KAVIN_SCREEN_CONSOLE_FONT} ${KAVIN_SCREEN_FONT}
  DEPENDS make_font ${KAVIN_SCREEN_CONSOLE_FONT}
  COMMENT "Building the screen font font.def"
  VERBATIM)
list(APPEND KAVIN_DATA_OUTPUTS ${KAVIN_SCREEN_FONT})
