# make uninstall: removes every file that `cmake --install` of this build puts under
# DESTDIR/PREFIX, and kavin's own data directory once it is empty; nothing else. The list
# of files comes from installing once more into an empty staging directory, so it is
# exact even when the last install went to another prefix or root.
#
# cmake -DBUILD_DIR=... -DPREFIX=... [-DDESTDIR=...] -P cmake/Uninstall.cmake
foreach(required BUILD_DIR PREFIX)
  if(NOT ${required})
    message(FATAL_ERROR "Uninstall.cmake needs -D${required}=...")
  endif()
endforeach()
set(staging ${BUILD_DIR}/uninstall-staging)
file(REMOVE_RECURSE ${staging})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${staging} ${CMAKE_COMMAND} --install ${BUILD_DIR}
    --prefix ${PREFIX}
  OUTPUT_QUIET RESULT_VARIABLE staged)
if(NOT staged EQUAL 0)
  file(REMOVE_RECURSE ${staging})
  message(FATAL_ERROR "cannot list what the build installs (is ${BUILD_DIR} built?)")
endif()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${staging} ${staging}/*)
file(REMOVE_RECURSE ${staging})
foreach(file ${installed})
  set(target "${DESTDIR}/${file}")
  if(EXISTS "${target}" OR IS_SYMLINK "${target}")
    message(STATUS "Removing ${target}")
    file(REMOVE "${target}")
  endif()
endforeach()
set(data_dir "${DESTDIR}${PREFIX}/share/kavin")
if(IS_DIRECTORY "${data_dir}")
  file(GLOB left "${data_dir}/*" "${data_dir}/.*")
  if(NOT left)
    file(REMOVE_RECURSE "${data_dir}")
  else()
    message(STATUS "Keeping ${data_dir}: it holds files that kavin did not install")
  endif()
endif()
