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
# The panel's backlight switch, writable by the service user's group.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/70-moldmonitor-backlight.rules DESTINATION /lib/udev/rules.d)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/65-moldmonitor-simhei.conf DESTINATION /etc/fonts/conf.d)

# What Debian asks of every package: the copyright and changelog in its doc
# folder (the changelog compressed as dpkg tools expect), the notes on running
# it, and lintian's overrides with their reasons.
set(mm_doc_dir ${CMAKE_BINARY_DIR}/package-doc)
add_custom_command(OUTPUT ${mm_doc_dir}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${mm_doc_dir}
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/packaging/changelog > ${mm_doc_dir}/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${mm_doc_dir}/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_SOURCE_DIR}/packaging/README.Debian
  ${mm_doc_dir}/changelog.gz DESTINATION /usr/share/doc/moldmonitor)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides
  DESTINATION /usr/share/lintian/overrides RENAME moldmonitor)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME moldmonitor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The maintainer a plant writes to; set it for a release of your own.
set(MM_PACKAGE_MAINTAINER "Mould monitor maintainers <maintainers@moldmonitor.example.org>"
  CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${MM_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Camera mould monitor for injection-moulding machines")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Runs full-screen on a touch panel beside one injection-moulding machine. Up to
eight industrial cameras (GigE Vision, USB3 Vision, REST thermal cameras) look
into the open mould; each moulding cycle the pictures are compared with taught
templates inside operator-drawn regions, and a serial IO board holds the clamp
interlock when something is left in the mould, so the mould cannot close on it.
.
The package installs the monitor into /opt/moldmonitor (also its working
directory), a systemd service with an X server of its own for the panel's
screen, and a polkit rule for the rights of its service user.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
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
# rights come from polkitd's rule, the stick is mounted by udisks2. (The
# maintainer scripts' init-system-helpers is essential.)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt5sql5-sqlite, libqt5gui5, fonts-wqy-microhei, fontconfig, adduser, systemd, libarchive-tools, \
xserver-xorg-core, xserver-xorg-input-libinput, xauth, libpam-systemd, \
polkitd, udisks2")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  "${CMAKE_SOURCE_DIR}/packaging/postinst;${CMAKE_SOURCE_DIR}/packaging/prerm;${CMAKE_SOURCE_DIR}/packaging/postrm;\
${CMAKE_SOURCE_DIR}/packaging/conffiles")
include(CPack)
