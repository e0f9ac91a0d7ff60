# Where `cmake --install` puts the programs' files.
#
# A plain install (the default, e.g. --prefix ~/.local) keeps everything the
# programs read beside them in bin/, as in the build tree: the PDF reader,
# logo.png and the config.ini the user fills in.
#
# VELLOQUIN_SYSTEM_LAYOUT (the Debian package) follows the system's layout:
# the reader in libexec/velloquin/, the logo in share/velloquin/, and no
# config.ini (each user keeps one of their own; share/doc/velloquin/ holds an
# example). The programs look beside themselves first, then there.
include(GNUInstallDirs)

option(VELLOQUIN_SYSTEM_LAYOUT "Install in the system's layout (reader in libexec, logo in share, no config.ini)" OFF)

if(VELLOQUIN_SYSTEM_LAYOUT)
  set(VELLOQUIN_HELPER_INSTALL_DIR ${CMAKE_INSTALL_LIBEXECDIR}/velloquin)
  set(VELLOQUIN_DATA_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/velloquin)
else()
  set(VELLOQUIN_HELPER_INSTALL_DIR ${CMAKE_INSTALL_BINDIR})
  set(VELLOQUIN_DATA_INSTALL_DIR ${CMAKE_INSTALL_BINDIR})
endif()
