# kavin.cfg: the settings, colour schemes and templates that ship with the program,
# converted from their UTF-8 source to the Kamenický code page with CR LF line ends.
#
# The conversion is kept in shipped/, where nothing runs, and copied into the program
# directory. Every run of kavin there rewrites its copy with that session's settings;
# what is installed, and what the screenshots start from, is the shipped one.
set(KAVIN_CFG_SOURCE ${CMAKE_SOURCE_DIR}/data/kavin.cfg)
set(KAVIN_SHIPPED_CFG ${CMAKE_BINARY_DIR}/shipped/kavin.cfg)
set(KAVIN_CFG_OUTPUT ${KAVIN_PROGRAM_DIR}/kavin.cfg)
add_custom_command(
  OUTPUT ${KAVIN_SHIPPED_CFG}
  COMMAND cfg_convert ${KAVIN_CFG_SOURCE} ${KAVIN_SHIPPED_CFG}
  DEPENDS cfg_convert ${KAVIN_CFG_SOURCE}
  COMMENT "Converting kavin.cfg to the Kamenický code page"
  VERBATIM)
# Only when the shipped settings change: the program directory's copy is the builder's
# between those changes.
add_custom_command(
  OUTPUT ${KAVIN_CFG_OUTPUT}
  COMMAND ${CMAKE_COMMAND} -E copy ${KAVIN_SHIPPED_CFG} ${KAVIN_CFG_OUTPUT}
  DEPENDS ${KAVIN_SHIPPED_CFG}
  VERBATIM)
list(APPEND KAVIN_DATA_OUTPUTS ${KAVIN_CFG_OUTPUT})
