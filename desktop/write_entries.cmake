# Run by `cmake --install`, once the prefix is final: the entries name the installed program
# by its absolute path (desktop/write-entries writes them), then go into place.
# Given: KESTUL_ENTRY_WRITER, KESTUL_STAGING, KESTUL_BINDIR, KESTUL_DATADIR, KESTUL_SYSCONFDIR
# (the last three as GNUInstallDirs has them: relative to the prefix, or absolute).
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/install_places.cmake")

kestul_full_path("${KESTUL_BINDIR}" bindir)
kestul_full_path("${KESTUL_DATADIR}" datadir)
kestul_full_sysconfdir("${KESTUL_SYSCONFDIR}" sysconfdir)

file(REMOVE_RECURSE "${KESTUL_STAGING}")
execute_process(
  COMMAND "${KESTUL_ENTRY_WRITER}" "${bindir}/kestul" "${KESTUL_STAGING}/applications"
          "${KESTUL_STAGING}/autostart"
  COMMAND_ERROR_IS_FATAL ANY)
file(INSTALL "${KESTUL_STAGING}/applications/kestul.desktop"
     DESTINATION "${datadir}/applications")
# Where the session reads it for a system-wide install under /usr; scripts/install links it
# into place for any other prefix.
file(INSTALL "${KESTUL_STAGING}/autostart/kestul.desktop" DESTINATION "${sysconfdir}/xdg/autostart")
