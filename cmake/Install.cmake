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
# Software centres list the program from its AppStream metainfo.
install(FILES packaging/org.tarnwick.Tarnwick.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

include(cmake/ManPages.cmake)
tarnwick_add_man_page(corral)
tarnwick_add_man_page(tarnwick3)
