# `cpack` in a build configured with -DMM_PACKAGE=ON builds moldmonitor_<version>_<arch>.deb:
# the installation in /opt/moldmonitor (also the monitor's working directory),
# a systemd service and the font alias. The package never holds PARAM.db, SN.db
# or anything the monitor writes, so an upgrade keeps a machine's taught moulds:
# the monitor copies the factory parameters in at its first start.
# The service and its screen: an X server of its own on virtual terminal 7.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/moldmonitor.service
  ${CMAKE_SOURCE_DIR}/packaging/moldmonitor-display.service DESTINATION /lib/systemd/system)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/packaging/display-server DESTINATION /usr/lib/moldmonitor)
# The rights the service user needs (the USB stick, the clock, power off and
# restart), through udisks, timedated and logind.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/50-moldmonitor.rules DESTINATION /usr/share/polkit-1/rules.d)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/65-moldmonitor-simhei.conf DESTINATION /etc/fonts/conf.d)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME moldmonitor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Mould monitor maintainers <moldmonitor@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Camera mould monitor for injection-moulding machines")
set(CPACK_PACKAGING_INSTALL_PREFIX /opt/moldmonitor)
set(CPACK_SET_DESTDIR ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The libraries the binary links are found by dpkg-shlibdeps; these are loaded
# at run time (the SQLite driver, the display platform, the fonts) or started
# as programs (bsdtar reads .rar program packages).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The screen needs the X server with touch input, xauth for its cookie and
# logind's session (libpam-systemd) to run it without root rights; the
# maintainer scripts use init-system-helpers; the rights come from polkitd's
# rule, the stick is mounted by udisks2.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt5sql5-sqlite, libqt5gui5, fonts-wqy-microhei, fontconfig, adduser, systemd, libarchive-tools, \
xserver-xorg-core, xserver-xorg-input-libinput, xauth, libpam-systemd, init-system-helpers, \
polkitd, udisks2")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  "${CMAKE_SOURCE_DIR}/packaging/postinst;${CMAKE_SOURCE_DIR}/packaging/prerm;${CMAKE_SOURCE_DIR}/packaging/postrm")
include(CPack)
