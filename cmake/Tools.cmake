# Tools that run at build time. Each one makes a piece of the program directory or a
# generated source for the host. Every tool links the code-page table, and nothing else
# of the program, so that the program, the host and the data agree on every character.
file(GLOB KAVIN_TOOL_SOURCES CONFIGURE_DEPENDS tools/*.cpp)
set(KAVIN_DATA_OUTPUTS "")
set(KAVIN_HOST_GENERATED_SOURCES "")
foreach(tool_source ${KAVIN_TOOL_SOURCES})
  get_filename_component(tool ${tool_source} NAME_WE)
  add_executable(${tool} ${tool_source})
  target_link_libraries(${tool} PRIVATE kavin_codepage)
endforeach()

# Each tool's rule lives in a small file of its own beside this one.
file(GLOB KAVIN_TOOL_RULES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/tool_*.cmake)
foreach(rule ${KAVIN_TOOL_RULES})
  include(${rule})
endforeach()

add_custom_target(kavin_data ALL DEPENDS ${KAVIN_DATA_OUTPUTS})

# The names of the files that the build puts into the program directory, beside the
# shipped settings: a fresh copy of the directory (docs/make_screenshots.sh) takes these
# and no more, because every run there leaves what it saved and its own settings behind.
set(KAVIN_PROGRAM_FILES kavin kavin-sane)
foreach(output ${KAVIN_DATA_OUTPUTS})
  get_filename_component(name ${output} NAME)
  list(APPEND KAVIN_PROGRAM_FILES ${name})
endforeach()
list(JOIN KAVIN_PROGRAM_FILES "\n" KAVIN_PROGRAM_FILE_LIST)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/shipped/program-files.txt CONTENT "${KAVIN_PROGRAM_FILE_LIST}\n")
