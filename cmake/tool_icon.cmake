# The icon of the desktop's menu entry: an SVG and PNGs of the usual icon sizes, all from
# the same drawing. It is installed, not put into the program directory.
set(KAVIN_ICON_DIR ${CMAKE_BINARY_DIR}/desktop)
set(KAVIN_ICON_SIZES 48 64 128 256)
set(KAVIN_ICONS ${KAVIN_ICON_DIR}/kavin.svg)
foreach(size ${KAVIN_ICON_SIZES})
  list(APPEND KAVIN_ICONS ${KAVIN_ICON_DIR}/kavin-${size}.png)
endforeach()
target_link_libraries(make_icon PRIVATE PkgConfig::PNG)
add_custom_command(OUTPUT ${KAVIN_ICONS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KAVIN_ICON_DIR}
  COMMAND make_icon ${KAVIN_ICON_DIR}
  DEPENDS make_icon
  COMMENT "Drawing the icon"
  VERBATIM)
