# Installs the two programs with their menu entries and icon, and builds a
# Debian package of them: cpack -G DEB in the build folder.
include(GNUInstallDirs)

# The programs link no library of their own, so they need no $ORIGIN search
# path in /usr/bin.
set_target_properties(corral tarnwick3 PROPERTIES INSTALL_RPATH "")
install(TARGETS corral tarnwick3 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/corral.desktop packaging/tarnwick3.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/tarnwick.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# Software centres list the program from its AppStream metainfo.
install(FILES packaging/org.tarnwick.Tarnwick.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

include(cmake/ManPages.cmake)
tarnwick_add_man_page(corral)
tarnwick_add_man_page(tarnwick3)

# Debian's documentation of the package: the copyright file in its
# machine-readable form and the changelog, compressed without a time stamp.
set(tarnwick_changelog ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog)
add_custom_command(
  OUTPUT ${tarnwick_changelog}.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/changelog ${tarnwick_changelog}
  COMMAND ${GZIP_EXECUTABLE} -9nf ${tarnwick_changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(tarnwick_changelog ALL DEPENDS ${tarnwick_changelog}.gz)
install(FILES packaging/copyright ${tarnwick_changelog}.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarnwick)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION}.0)
set(CPACK_PACKAGE_VENDOR "Tarnwick developers")
set(CPACK_PACKAGE_CONTACT "Tarnwick developers <tarnwick-dev@lists.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Growth of a two-dimensional aggregate inside a circular corral")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Tarnwick simulates molecules diffusing across a surface into an aggregate that\n"
    "nucleates at every whole-nm offset from the centre of a circular corral, writes\n"
    "the radius and area tables as tab-separated data files and finds the offset at\n"
    "which nucleation is most probable. Two window programs, corral and tarnwick3,\n"
    "and tarnwick-run for scripts, parameter studies and clusters.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The Qt 6 libraries the programs link are found by dpkg-shlibdeps and added
# to these: the narrow face the fixed layout's captions were fitted to.
# libqt6svg6 draws the window icon, which Qt loads as a plugin.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-extra, libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Python module: the interpreter it was built for and numpy; xarray makes
# its Datasets and reads the NetCDF files.
if(TARNWICK_PYTHON_DEPENDS)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${TARNWICK_PYTHON_DEPENDS}")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3-xarray")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-netcdf4, python3-matplotlib, python3-tqdm")
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)
