# What `cmake --install` puts where, and the Debian package (`cpack -G DEB`).
#   bin/Kelvane3                                     the program
#   bin/kelvane3-simulator                           the simulated instrument (tools/simulator)
#   share/kelvane3/22KHz_sample.wav                  the template sound file
#   share/kelvane3/user-guide.html, *-window.png     the User Guide (Help > User Guide, F1)
#                                                    and its pictures of the windows
#   share/applications/com.kelvane.Kelvane3.desktop  the desktop entry
#   share/icons/hicolor/<N>x<N>/apps/kelvane3.png    the icon, and scalable/apps/kelvane3.svg
#   share/metainfo/com.kelvane.Kelvane3.metainfo.xml the AppStream description
#   share/man/man1/Kelvane3.1.gz, kelvane3-simulator.1.gz   the manual pages
#   share/doc/kelvane3/copyright, changelog.gz       the licence and the package's history
# The program finds the template and the guide beside itself or in ../share/kelvane3, and
# keeps its session and settings in a per-user folder when installed (see
# src/shell/ProgramFiles.h). `kv_package_files` builds everything listed here.
include(GNUInstallDirs)
# Installing (and cpack) takes what the build made; it does not build every test first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

# Who answers for the package: its Maintainer field, the changelog's signature and the
# copyright file's contact all come from here.
set(KV_MAINTAINER "Kelvane 3 maintainers <maintainers@kelvane.example>" CACHE STRING
    "Maintainer of the Debian package: Name <address>")
set(KV_HOMEPAGE "https://www.kelvane.example/" CACHE STRING "The project's web page")
# The date of this version's release (the metainfo's release entry and the changelog).
set(KV_RELEASE_DATE 2026-12-13)
execute_process(COMMAND date -R -u -d "${KV_RELEASE_DATE} 12:00"
                OUTPUT_VARIABLE KV_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)
set(KV_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/kelvane3)
set(KV_PKG_OUT ${CMAKE_BINARY_DIR}/packaging)

# The copyright file in Debian's machine-readable form, its licence text and copyright
# line taken from LICENSE (paragraph breaks become " .", every line indented).
file(READ ${CMAKE_SOURCE_DIR}/LICENSE _license)
string(REGEX MATCH "Copyright \\(c\\) [^\n]*" KV_COPYRIGHT "${_license}")
string(REGEX REPLACE "^Copyright \\(c\\) " "" KV_COPYRIGHT "${KV_COPYRIGHT}")
string(FIND "${_license}" "Permission is hereby granted" _body_at)
string(SUBSTRING "${_license}" ${_body_at} -1 _license)
string(STRIP "${_license}" _license)
string(REPLACE "\n\n" "\n.\n" _license "${_license}")
string(REPLACE "\n" "\n " KV_LICENSE_TEXT " ${_license}")
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright.in ${KV_PKG_OUT}/copyright @ONLY)

# The changelog and the manual pages, compressed as Debian wants them (best compression,
# no name or time stamp in the gzip header, so the same sources give the same bytes).
set(_gz_files)
foreach(page changelog Kelvane3.1 kelvane3-simulator.1)
  if(page STREQUAL changelog)
    configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${KV_PKG_OUT}/changelog @ONLY)
  else()
    configure_file(${CMAKE_SOURCE_DIR}/packaging/${page} ${KV_PKG_OUT}/${page} @ONLY)
  endif()
  add_custom_command(
    OUTPUT ${KV_PKG_OUT}/${page}.gz
    COMMAND gzip -9nkf ${KV_PKG_OUT}/${page}
    DEPENDS ${KV_PKG_OUT}/${page}
    COMMENT "Compressing ${page}"
    VERBATIM)
  list(APPEND _gz_files ${KV_PKG_OUT}/${page}.gz)
endforeach()

# The User Guide and its pictures (every PNG beside it in docs/) go beside the program
# in the build folder too, so that F1 opens it there as in an installed program.
file(GLOB KV_GUIDE_PICTURES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.png)
foreach(f ${CMAKE_SOURCE_DIR}/docs/user-guide.html ${KV_GUIDE_PICTURES})
  get_filename_component(name ${f} NAME)
  configure_file(${f} ${CMAKE_BINARY_DIR}/bin/${name} COPYONLY)
endforeach()

configure_file(${CMAKE_SOURCE_DIR}/packaging/com.kelvane.Kelvane3.metainfo.xml.in
               ${KV_PKG_OUT}/com.kelvane.Kelvane3.metainfo.xml @ONLY)

# Everything the install takes, in one target: scripts/make-package.sh builds only this.
add_custom_target(kv_package_files ALL DEPENDS ${_gz_files})
add_dependencies(kv_package_files Kelvane3 kelvane3-simulator kv_template_wav kv_icons)

# The installed programs resolve every symbol at start (immediate binding), so that the
# part of their memory that holds library addresses can be made read-only.
foreach(t Kelvane3 kelvane3-simulator)
  target_link_options(${t} PRIVATE -Wl,-z,relro -Wl,-z,now)
endforeach()

install(TARGETS Kelvane3 kelvane3-simulator RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/bin/22KHz_sample.wav
              ${CMAKE_SOURCE_DIR}/docs/user-guide.html ${KV_GUIDE_PICTURES}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kelvane3)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/com.kelvane.Kelvane3.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KV_PKG_OUT}/com.kelvane.Kelvane3.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${KV_ICON_DIR}/kelvane3.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size ${KV_ICON_SIZES})
  install(FILES ${KV_ICON_DIR}/kelvane3-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME kelvane3.png)
endforeach()
install(FILES ${KV_PKG_OUT}/Kelvane3.1.gz ${KV_PKG_OUT}/kelvane3-simulator.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${KV_PKG_OUT}/copyright ${KV_PKG_OUT}/changelog.gz DESTINATION ${KV_DOC_DIR})

set(CPACK_PACKAGE_NAME kelvane3)
set(CPACK_PACKAGE_VENDOR "Kelvane")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop program for the Kelvane 3 measuring instrument")
# Lines of the long description stay under 80 characters, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION
    "Kelvane 3 shows the readings of the Kelvane 3 instrument on a serial port\n\
on an analogue meter, with a gain knob, alerts, a scrolling graph and a clock,\n\
and records sessions as a sound file plus a data file for playback in step.\n\
.\n\
kelvane3-simulator plays the instrument on a pseudo-terminal, so that the\n\
program shows live readings without it (see the manual page Kelvane3(1)).\n\
.\n\
To open the instrument's serial port your user must be in the dialout group:\n\
sudo adduser YOUR-USER dialout, then log in again.")
set(CPACK_PACKAGE_CONTACT "${KV_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KV_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KV_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its SQLite driver (the sessions index) as a plugin: no library names it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
