# The host draws text mode with the 8 x 16 glyphs of the console font, placed at their
# Kamenický codes and compiled into the host.
include(${CMAKE_CURRENT_LIST_DIR}/drawing_font.cmake)
set(KAVIN_HOST_FONT_DIR ${CMAKE_BINARY_DIR}/generated/host_font)
set(KAVIN_HOST_FONT_SOURCE ${KAVIN_HOST_FONT_DIR}/text_font_glyphs.cpp)
file(MAKE_DIRECTORY ${KAVIN_HOST_FONT_DIR})

add_custom_command(
  OUTPUT ${KAVIN_HOST_FONT_SOURCE}
  COMMAND host_font ${KAVIN_DRAWING_FONT} ${KAVIN_HOST_FONT_SOURCE}
  DEPENDS host_font ${KAVIN_DRAWING_FONT}
  COMMENT "Building the host's text-mode glyphs"
  VERBATIM)

list(APPEND KAVIN_HOST_GENERATED_SOURCES ${KAVIN_HOST_FONT_SOURCE})
