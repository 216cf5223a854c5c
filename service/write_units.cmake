# Run by `cmake --install`, once the prefix is final: the units name the installed service and
# its configuration by their absolute paths. The system's unit goes into lib/systemd/system, a
# user's into lib/systemd/user, and the example configuration into etc/kestul-service (/etc for
# the prefix /usr).
# Given: KESTUL_SERVICE_SOURCE, KESTUL_STAGING, KESTUL_BINDIR, KESTUL_SYSCONFDIR, and the
# address and port of the user's unit, KESTUL_LOCAL_SERVICE_ADDRESS and _PORT (empty: none).
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/install_places.cmake")

kestul_full_path("${KESTUL_BINDIR}" bindir)
kestul_full_sysconfdir("${KESTUL_SYSCONFDIR}" sysconfdir)
set(KESTUL_SERVICE_PROGRAM "${bindir}/kestul-service")
set(KESTUL_SERVICE_CONFIG_DIR "${sysconfdir}/kestul-service")

configure_file("${KESTUL_SERVICE_SOURCE}/kestul-service.service.in"
               "${KESTUL_STAGING}/system/kestul-service.service" @ONLY)
file(INSTALL "${KESTUL_STAGING}/system/kestul-service.service"
     DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
if(KESTUL_LOCAL_SERVICE_PORT)
  configure_file("${KESTUL_SERVICE_SOURCE}/kestul-service-user.service.in"
                 "${KESTUL_STAGING}/user/kestul-service.service" @ONLY)
  file(INSTALL "${KESTUL_STAGING}/user/kestul-service.service"
       DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/user")
endif()
file(INSTALL "${KESTUL_SERVICE_SOURCE}/service.json" DESTINATION "${KESTUL_SERVICE_CONFIG_DIR}")
