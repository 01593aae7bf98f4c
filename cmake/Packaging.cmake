# Desktop integration and the Debian package. `cmake --install` puts the program, the
# `quillon` tool, a .desktop entry and the icon where a Linux desktop finds them; `cpack`
# (or the `package` target) builds a .deb of the same files.
include(GNUInstallDirs)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/quillonplayer.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/skin/icon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME quillonplayer.svg)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillonplayer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "QuillonPlayer")
set(CPACK_PACKAGE_CONTACT "QuillonPlayer maintainers <quillonplayer@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop player for online video courses")
set(CPACK_PACKAGE_DESCRIPTION
    "Plays the video and audio lessons of online courses, streamed into a per-course cache so\n\
that a lesson watched once plays offline; timed exams, text pages and a night-window\n\
download list. Includes `quillon`, the course tool and local course server.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY QuillonPlayer)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The build's debug information stays out of the package.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: the SQLite driver, the PulseAudio
# audio output, the SVG icon engine, the WebP/JPEG image formats, and libXcursor, which Qt's X11
# platform opens for the pointer theme and which Qt's packages do not pull in without their
# recommended packages.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt5sql5-sqlite, libqt5multimedia5-plugins, libqt5svg5, qt5-image-formats-plugins, libxcursor1")
# `quillon course new` runs the ffmpeg program.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ffmpeg")
include(CPack)
