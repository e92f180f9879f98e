# Installing and packaging: `cmake --install BUILD --prefix P` lays out
#   P/bin/kivera6-invitro, P/bin/kivera-tool
#   P/share/kivera6-invitro/data/        the generated data (the program looks for it here,
#                                        relative to itself, when there is no ./data)
#   P/share/applications/kivera6-invitro.desktop, P/share/icons/hicolor/256x256/apps/
#   P/share/doc/kivera6-invitro/         README, licence, third-party notices, kivera6.nfo
#                                        and file_id.diz
# and CPack turns that into a .deb (prefix /usr, runtime dependencies from dpkg-shlibdeps).
# scripts/release.sh makes the .deb and, from the same tree with the libraries a desktop
# may lack, the .tar.gz release archive.
include(GNUInstallDirs)

set(KIVERA_VERSION 1.0.0)
# Another party's data set (a kivera-datagen output) packages in place of data/ with
# -DKIVERA_DATA_SOURCE=DIR, and names the desktop entry after itself.
set(KIVERA_DATA_SOURCE ${CMAKE_SOURCE_DIR}/data CACHE PATH "the data set to install and package")

install(TARGETS kivera6-invitro kivera-tool RUNTIME DESTINATION bin)
# The program finds ../share/kivera6-invitro/data from bin/, so these two stay fixed.
install(DIRECTORY ${KIVERA_DATA_SOURCE}/ DESTINATION share/kivera6-invitro/data
        PATTERN ".generated" EXCLUDE PATTERN "*.part" EXCLUDE)
# The data is made at build time, so the entry is written at install time.
install(CODE "
  set(TEMPLATE \"${CMAKE_SOURCE_DIR}/packaging/kivera6-invitro.desktop\")
  set(DATA \"${KIVERA_DATA_SOURCE}\")
  set(OUTPUT \"${CMAKE_BINARY_DIR}/desktop-entry/kivera6-invitro.desktop\")
  include(\"${CMAKE_SOURCE_DIR}/cmake/DesktopEntry.cmake\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\"
       TYPE FILE FILES \"\${OUTPUT}\")")
install(FILES ${CMAKE_SOURCE_DIR}/packaging/kivera6-invitro.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
              ${CMAKE_SOURCE_DIR}/THIRD-PARTY-NOTICES.md
              ${CMAKE_SOURCE_DIR}/packaging/kivera6.nfo ${CMAKE_SOURCE_DIR}/packaging/file_id.diz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kivera6-invitro)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME kivera6-invitro)
set(CPACK_PACKAGE_VERSION ${KIVERA_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kivera6 Invitro team")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "invitation intro for the Kivera 6 demoparty")
set(CPACK_PACKAGE_DESCRIPTION
    "An 800x600 OpenGL demo of about 94 seconds with its own music, timed by a sync track: the invitation to Kivera 6, 20-22 August 2027.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Kivera6 Invitro team <kivera6-invitro@users.noreply.github.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: a GL driver (Mesa's software one
# works everywhere) and EGL for SDL's offscreen driver.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1-mesa-dri, libegl1")

include(CPack)
