# Run by `cmake --install`, once the prefix is final: the entries name the installed program
# by its absolute path, so neither a launcher nor the session's autostart depends on PATH.
# Given: KESTUL_ENTRY_TEMPLATES, KESTUL_STAGING, KESTUL_BINDIR, KESTUL_DATADIR,
# KESTUL_SYSCONFDIR (the last three as GNUInstallDirs has them: relative to the prefix, or
# absolute).

function(under_prefix dir out)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

# Exec takes the program quoted, with ", `, $ and \ escaped inside the quotes; the entry's
# string escaping then doubles every backslash, and a literal % is written %%.
function(exec_argument path out)
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quoted "${path}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  string(REPLACE "%" "%%" quoted "${quoted}")
  set(${out} "\"${quoted}\"" PARENT_SCOPE)
endfunction()

under_prefix("${KESTUL_BINDIR}" bindir)
under_prefix("${KESTUL_DATADIR}" datadir)
# As GNUInstallDirs has it, a prefix of /usr keeps its configuration in /etc.
if(CMAKE_INSTALL_PREFIX MATCHES "^/usr/?$" AND NOT IS_ABSOLUTE "${KESTUL_SYSCONFDIR}")
  set(sysconfdir "/${KESTUL_SYSCONFDIR}")
else()
  under_prefix("${KESTUL_SYSCONFDIR}" sysconfdir)
endif()
exec_argument("${bindir}/kestul" KESTUL_EXEC)

configure_file("${KESTUL_ENTRY_TEMPLATES}/kestul.desktop.in"
               "${KESTUL_STAGING}/applications/kestul.desktop" @ONLY)
configure_file("${KESTUL_ENTRY_TEMPLATES}/kestul-autostart.desktop.in"
               "${KESTUL_STAGING}/autostart/kestul.desktop" @ONLY)
file(INSTALL "${KESTUL_STAGING}/applications/kestul.desktop"
     DESTINATION "${datadir}/applications")
# Where the session reads it for a system-wide install under /usr; scripts/install links it
# into place for any other prefix.
file(INSTALL "${KESTUL_STAGING}/autostart/kestul.desktop" DESTINATION "${sysconfdir}/xdg/autostart")
