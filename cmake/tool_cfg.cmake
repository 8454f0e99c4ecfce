# kavin.cfg: the settings, colour schemes and templates that ship with the program,
# converted from their UTF-8 source to the Kamenický code page with CR LF line ends.
set(KAVIN_CFG_SOURCE ${CMAKE_SOURCE_DIR}/data/kavin.cfg)
set(KAVIN_CFG_OUTPUT ${KAVIN_PROGRAM_DIR}/kavin.cfg)
add_custom_command(
  OUTPUT ${KAVIN_CFG_OUTPUT}
  COMMAND cfg_convert ${KAVIN_CFG_SOURCE} ${KAVIN_CFG_OUTPUT}
  DEPENDS cfg_convert ${KAVIN_CFG_SOURCE}
  COMMENT "Converting kavin.cfg to the Kamenický code page"
  VERBATIM)
list(APPEND KAVIN_DATA_OUTPUTS ${KAVIN_CFG_OUTPUT})
