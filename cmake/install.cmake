# Installation and the Debian package.
#
#   cmake --install build [--prefix DIR] [--strip]     (default prefix /usr/local)
#   cd build && cpack -G DEB                           (installs under /usr)
#
# The program gets a folder of its own, because it keeps its settings file and
# its skin next to itself and the start-with-the-session entry runs the link
# "Brivanta.lnk" from the folder it was started in:
#
#   PREFIX/lib/brivanta/brivanta        the program (no capability, ever)
#   PREFIX/lib/brivanta/brivanta-capture  the capture helper (cap_net_raw+ep when installed as root)
#   PREFIX/lib/brivanta/Brivanta.lnk    symbolic link to it
#   PREFIX/lib/brivanta/Skin.skf        the default skin
#   PREFIX/bin/brivanta                 symbolic link to the program
#   PREFIX/share/applications/ID.desktop   launcher, working folder = the program's folder
#   PREFIX/share/metainfo/ID.metainfo.xml
#   PREFIX/share/icons/hicolor/{scalable,NNxNN}/apps/brivanta.{svg,png}
#   PREFIX/share/man/man1/brivanta.1.gz
#   PREFIX/share/doc/brivanta/{copyright,changelog.gz}
#
# Files that name the prefix (the launcher, the package scripts) are written
# when the install runs, so --prefix and the package's /usr are honoured; every
# file, link included, goes through file(INSTALL) so DESTDIR is honoured and
# install_manifest.txt lists all of them.

set(BRV_APP_ID "example.brivanta.Brivanta")
set(BRV_RELEASE_DATE "2026-12-12")
set(BRV_RELEASE_DATE_RFC2822 "Sat, 12 Dec 2026 00:00:00 +0000")
set(BRV_APPDIR "lib/brivanta" CACHE STRING "The program's own folder, relative to the install prefix")

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(_pkg ${CMAKE_CURRENT_SOURCE_DIR}/packaging)
set(_stage ${CMAKE_CURRENT_BINARY_DIR}/install-stage)

# The program, its skin, the links.
install(TARGETS brivanta brivanta-capture RUNTIME DESTINATION ${BRV_APPDIR})
install(FILES res/Skin.skf DESTINATION ${BRV_APPDIR})

# Relative links made once in the build folder and installed as links.
file(MAKE_DIRECTORY ${_stage}/links/bin)
file(CREATE_LINK brivanta ${_stage}/links/Brivanta.lnk SYMBOLIC)
file(RELATIVE_PATH _bin_to_app /prefix/bin /prefix/${BRV_APPDIR}/brivanta)
file(CREATE_LINK ${_bin_to_app} ${_stage}/links/bin/brivanta SYMBOLIC)
install(FILES ${_stage}/links/Brivanta.lnk DESTINATION ${BRV_APPDIR})
install(FILES ${_stage}/links/bin/brivanta DESTINATION bin)

# Files that only depend on the version.
configure_file(${_pkg}/brivanta.metainfo.xml.in ${_stage}/${BRV_APP_ID}.metainfo.xml @ONLY)
configure_file(${_pkg}/brivanta.1.in ${_stage}/brivanta.1 @ONLY)
configure_file(${_pkg}/changelog.in ${_stage}/changelog @ONLY)
install(FILES ${_stage}/${BRV_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${_pkg}/copyright DESTINATION share/doc/brivanta)

# Icons in the hicolor theme: the drawing, and each PNG at its size.
install(FILES res/icons/brivanta.svg DESTINATION share/icons/hicolor/scalable/apps)
file(GLOB _icon_pngs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/res/icons/brivanta-*.png)
foreach(_png ${_icon_pngs})
  string(REGEX REPLACE ".*brivanta-([0-9]+)\\.png$" "\\1" _size ${_png})
  install(FILES ${_png} DESTINATION share/icons/hicolor/${_size}x${_size}/apps RENAME brivanta.png)
endforeach()

# At install time: the launcher for this prefix, the compressed manual and
# changelog, then the capture privilege.
install(CODE "
  set(BRV_STAGE \"${_stage}\")
  set(BRV_PACKAGING \"${_pkg}\")
  set(BRV_APPDIR \"${BRV_APPDIR}\")
  set(BRV_APP_ID \"${BRV_APP_ID}\")
")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/install_time.cmake)

# The Debian package. Packages carry no file capabilities, so postinst gives
# the privilege; postrm removes the settings file the program wrote beside
# itself on purge.
set(CPACK_PACKAGE_NAME brivanta)
set(CPACK_PACKAGE_VENDOR "Brivanta developers")
set(CPACK_PACKAGE_CONTACT "Brivanta developers <dev@brivanta.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "watch a network interface and its throughput from the tray")
set(CPACK_PACKAGE_DESCRIPTION "Brivanta is a small desktop companion with one window and a
notification-area icon. It watches the network interface you choose and
shows whether the machine is online and how, the bytes sent and received,
the running time, and a scrolling graph of download and upload throughput.
Its acceleration mode runs a receive-all packet capture in a small helper
program; the package gives that helper, and nothing else, the CAP_NET_RAW
capability.")
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.brivanta.example/")
# The X platform plugin is loaded at run time, so shlibdeps cannot see it;
# setcap is run by postinst; xdg-open opens the web pages.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libcap2-bin")
find_program(BRV_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(BRV_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # Without dpkg-dev, the libraries the program links, by hand.
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libqt6widgets6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6core6 (>= 6.4), libpng16-16, libstdc++6, libc6")
endif()
# On a Wayland desktop the program runs natively with Qt's Wayland plugin;
# without it, it runs through XWayland, which the common Wayland desktops
# provide. A recommendation: installed by default, and X11-only machines
# may leave it out.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, xdg-utils")
set(_pkg_appdir ${CPACK_PACKAGING_INSTALL_PREFIX}/${BRV_APPDIR})
set(BRV_APPDIR_ABS ${_pkg_appdir})
configure_file(${_pkg}/postinst.in ${_stage}/deb/postinst @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
configure_file(${_pkg}/postrm.in ${_stage}/deb/postrm @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
unset(BRV_APPDIR_ABS)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${_stage}/deb/postinst;${_stage}/deb/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
