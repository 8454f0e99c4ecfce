# The manual: each chapter of data/manual (Czech, UTF-8) drawn with the screen font into a
# document file of the program directory, where the manual command lists them. A source
# such as 1_uvod.txt becomes 1UVOD.KVD: the menu shows that name, so the sources are named
# to read well in it and to sort in the order of the chapters.
set(KAVIN_MANUAL_TOOL_INPUTS ${KAVIN_PROGRAM_DIR}/font.def ${CMAKE_SOURCE_DIR}/data/kavin.cfg)
file(GLOB KAVIN_MANUAL_CHAPTERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/manual/*.txt)
foreach(chapter ${KAVIN_MANUAL_CHAPTERS})
  get_filename_component(page ${chapter} NAME_WE)
  string(REPLACE "_" "" page ${page})
  string(TOUPPER ${page} page)
  set(page ${KAVIN_PROGRAM_DIR}/${page}.KVD)
  add_custom_command(OUTPUT ${page}
    COMMAND make_manual ${KAVIN_MANUAL_TOOL_INPUTS} ${chapter} ${page}
    DEPENDS make_manual ${KAVIN_MANUAL_TOOL_INPUTS} ${chapter}
    COMMENT "Drawing the manual page ${page}"
    VERBATIM)
  list(APPEND KAVIN_DATA_OUTPUTS ${page})
endforeach()
