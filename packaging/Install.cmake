# What `cmake --install` puts where, and the Debian package (`cpack -G DEB`).
#   bin/Kelvane3                                     the program
#   share/kelvane3/22KHz_sample.wav                  the template sound file
#   share/applications/com.kelvane.Kelvane3.desktop  the desktop entry
#   share/icons/hicolor/<N>x<N>/apps/kelvane3.png    the icon, and scalable/apps/kelvane3.svg
#   share/metainfo/com.kelvane.Kelvane3.metainfo.xml the AppStream description
# The program finds the template beside itself or in ../share/kelvane3, and keeps its
# session and settings in a per-user folder when installed (see src/shell/ProgramFiles.h).
include(GNUInstallDirs)
# Installing (and cpack) takes what the build made; it does not build every test first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

install(TARGETS Kelvane3 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/bin/22KHz_sample.wav DESTINATION ${CMAKE_INSTALL_DATADIR}/kelvane3)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/com.kelvane.Kelvane3.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${CMAKE_SOURCE_DIR}/packaging/com.kelvane.Kelvane3.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/packaging/com.kelvane.Kelvane3.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/com.kelvane.Kelvane3.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${KV_ICON_DIR}/kelvane3.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size ${KV_ICON_SIZES})
  install(FILES ${KV_ICON_DIR}/kelvane3-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME kelvane3.png)
endforeach()

set(CPACK_PACKAGE_NAME kelvane3)
set(CPACK_PACKAGE_VENDOR "Kelvane")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop program for the Kelvane 3 measuring instrument")
set(CPACK_PACKAGE_DESCRIPTION
    "Kelvane 3 shows the readings of the Kelvane 3 instrument on a serial port on an analogue meter, \
with a gain knob, alerts, a scrolling graph and a clock, and records sessions as a sound file plus a \
data file for playback in step.\n\
To open the instrument's serial port your user must be in the dialout group: \
sudo adduser YOUR-USER dialout, then log in again.")
set(CPACK_PACKAGE_CONTACT "Kelvane 3 developers <kelvane3@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
