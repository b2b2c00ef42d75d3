# Installs the two window programs with their menu entries, icon, AppStream
# metainfo and manual pages; debian/ packages whatever is installed.
include(GNUInstallDirs)

# The programs link no library of their own, so they need no $ORIGIN search
# path in /usr/bin.
set_target_properties(corral tarnwick3 PROPERTIES INSTALL_RPATH "")
install(TARGETS corral tarnwick3 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/corral.desktop packaging/tarnwick3.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/tarnwick.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# PNG icons at the hicolor sizes, for menus and docks that draw no SVG:
# rendered from the one SVG at build time, so they cannot drift from it.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(TARNWICK_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(icon_pngs "")
foreach(size IN LISTS TARNWICK_ICON_SIZES)
  set(png ${PROJECT_BINARY_DIR}/icons/${size}x${size}/tarnwick.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${png}
            ${PROJECT_SOURCE_DIR}/packaging/tarnwick.svg
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/tarnwick.svg
    COMMENT "Rendering the ${size}x${size} icon")
  list(APPEND icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(tarnwick_icons ALL DEPENDS ${icon_pngs})
# The data files' MIME type, which the menu entry opens.
install(FILES packaging/tarnwick-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME tarnwick.xml)
# Software centres list the program from its AppStream metainfo.
install(FILES packaging/org.tarnwick.Tarnwick.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

include(cmake/ManPages.cmake)
tarnwick_add_man_page(corral)
tarnwick_add_man_page(tarnwick3)
