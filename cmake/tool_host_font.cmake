# The host draws text mode with the 8 x 16 glyphs of a console font from Debian's
# console-setup-linux, placed at their Kamenický codes and compiled into the host.
set(KAVIN_CONSOLE_FONT_GZ /usr/share/consolefonts/Lat2-Terminus16.psf.gz)
if(NOT EXISTS ${KAVIN_CONSOLE_FONT_GZ})
  message(FATAL_ERROR "${KAVIN_CONSOLE_FONT_GZ} is missing: install the Debian package console-setup-linux")
endif()
set(KAVIN_HOST_FONT_DIR ${CMAKE_BINARY_DIR}/generated/host_font)
set(KAVIN_HOST_FONT_PSF ${KAVIN_HOST_FONT_DIR}/Lat2-Terminus16.psf)
set(KAVIN_HOST_FONT_SOURCE ${KAVIN_HOST_FONT_DIR}/text_font_glyphs.cpp)
file(MAKE_DIRECTORY ${KAVIN_HOST_FONT_DIR})

add_custom_command(
  OUTPUT ${KAVIN_HOST_FONT_PSF}
  COMMAND sh -c "gzip -dc \"$0\" > \"$1\"" ${KAVIN_CONSOLE_FONT_GZ} ${KAVIN_HOST_FONT_PSF}
  DEPENDS ${KAVIN_CONSOLE_FONT_GZ}
  COMMENT "Decompressing the console font for the host's text mode"
  VERBATIM)

add_custom_command(
  OUTPUT ${KAVIN_HOST_FONT_SOURCE}
  COMMAND host_font ${KAVIN_HOST_FONT_PSF} ${KAVIN_HOST_FONT_SOURCE}
  DEPENDS host_font ${KAVIN_HOST_FONT_PSF}
  COMMENT "Building the host's text-mode glyphs"
  VERBATIM)

list(APPEND KAVIN_HOST_GENERATED_SOURCES ${KAVIN_HOST_FONT_SOURCE})
