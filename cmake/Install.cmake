# Installing kavin like any Linux program: the executable in PREFIX/bin, its read-only data
# in PREFIX/share/kavin, and the desktop's menu entry, icon, manual page and AppStream
# metadata where the desktop and man look for them. The directories are fixed, not taken
# from GNUInstallDirs, because an installed kavin finds its data as ../share/kavin from
# its own directory, wherever the prefix is.
set(KAVIN_DESKTOP_DIR ${CMAKE_BINARY_DIR}/desktop)
set(KAVIN_MAN_PAGE ${KAVIN_DESKTOP_DIR}/kavin.1)
set(KAVIN_METAINFO ${KAVIN_DESKTOP_DIR}/io.github.kavin.metainfo.xml)
configure_file(${CMAKE_SOURCE_DIR}/data/desktop/kavin.1.in ${KAVIN_MAN_PAGE} @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/data/desktop/io.github.kavin.metainfo.xml.in ${KAVIN_METAINFO}
  @ONLY)
add_custom_target(kavin_desktop ALL DEPENDS ${KAVIN_ICONS})

install(TARGETS kavin RUNTIME DESTINATION bin)
# The scanner helper is started by kavin only, so it stays out of the commands' directory.
install(TARGETS kavin-sane RUNTIME DESTINATION lib/kavin)
# The settings as the project ships them, never the program directory's copy, which
# every run of kavin there rewrites with the builder's session.
set(KAVIN_INSTALLED_DATA ${KAVIN_DATA_OUTPUTS})
list(REMOVE_ITEM KAVIN_INSTALLED_DATA ${KAVIN_CFG_OUTPUT})
list(APPEND KAVIN_INSTALLED_DATA ${KAVIN_SHIPPED_CFG})
install(FILES ${KAVIN_INSTALLED_DATA} DESTINATION share/kavin)
install(FILES ${CMAKE_SOURCE_DIR}/data/desktop/kavin.desktop DESTINATION share/applications)
install(FILES ${KAVIN_METAINFO} DESTINATION share/metainfo)
install(FILES ${KAVIN_MAN_PAGE} DESTINATION share/man/man1)
install(FILES ${KAVIN_ICON_DIR}/kavin.svg DESTINATION share/icons/hicolor/scalable/apps)
foreach(size ${KAVIN_ICON_SIZES})
  install(FILES ${KAVIN_ICON_DIR}/kavin-${size}.png DESTINATION share/icons/hicolor/${size}x${size}/apps
    RENAME kavin.png)
endforeach()

# make install into a temporary root, the installed kavin run by a user of its own, and
# make uninstall. Part of every test run.
add_test(NAME install.user_directory
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/install_test.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
set_tests_properties(install.user_directory PROPERTIES LABELS "program;install" TIMEOUT 120)

# The Debian package built from a copy of the sources, installed with dpkg on this machine and
# run. It builds everything once more and changes the system, so it runs only when asked
# for: ctest -C package -L package (make test-package). Without root or the packaging tools
# it is skipped with the reason.
add_test(NAME package.debian
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/package_test.sh ${CMAKE_SOURCE_DIR}
    ${CMAKE_BINARY_DIR}/package-test
  CONFIGURATIONS package)
set_tests_properties(package.debian PROPERTIES LABELS package TIMEOUT 3600 SKIP_RETURN_CODE 77)
