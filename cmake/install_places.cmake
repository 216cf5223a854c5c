# Included by install scripts, where CMAKE_INSTALL_PREFIX is the prefix the install step was
# given: the full path of one of GNUInstallDirs' folders, which it has relative to the prefix
# or absolute, so that every file follows --prefix (and DESTDIR, which file(INSTALL) adds).

function(kestul_full_path dir out)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

# As GNUInstallDirs has it, a prefix of /usr keeps its configuration in /etc.
function(kestul_full_sysconfdir dir out)
  if(CMAKE_INSTALL_PREFIX MATCHES "^/usr/?$" AND NOT IS_ABSOLUTE "${dir}")
    set(${out} "/${dir}" PARENT_SCOPE)
  else()
    kestul_full_path("${dir}" full)
    set(${out} "${full}" PARENT_SCOPE)
  endif()
endfunction()
