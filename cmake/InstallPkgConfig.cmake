# Install-time step: writes mgmtapi.pc for the prefix in effect and installs it
# under <libdir>/pkgconfig. Set by the caller: MGMTAPI_PC_TEMPLATE,
# MGMTAPI_PC_OUTPUT, MGMTAPI_PC_VERSION and the install dirs MGMTAPI_PC_LIBDIR,
# MGMTAPI_PC_INCLUDEDIR, MGMTAPI_PC_DATAROOTDIR (relative to the prefix, or
# absolute).

# The rule of GNUInstallDirs' CMAKE_INSTALL_FULL_<dir>, with the prefix of the
# install run rather than the one of the configure run.
function(mgmtapi_pc_full_dir out dir)
  if(IS_ABSOLUTE "${dir}")
    set(full "${dir}")
  else()
    set(full "${CMAKE_INSTALL_PREFIX}/${dir}")
  endif()
  cmake_path(SET full NORMALIZE "${full}")
  string(REGEX REPLACE "(.)/$" "\\1" full "${full}")
  set(${out} "${full}" PARENT_SCOPE)
endfunction()

mgmtapi_pc_full_dir(MGMTAPI_PC_PREFIX ".")
mgmtapi_pc_full_dir(MGMTAPI_PC_FULL_LIBDIR "${MGMTAPI_PC_LIBDIR}")
mgmtapi_pc_full_dir(MGMTAPI_PC_FULL_INCLUDEDIR "${MGMTAPI_PC_INCLUDEDIR}")
mgmtapi_pc_full_dir(MGMTAPI_PC_FULL_DATAROOTDIR "${MGMTAPI_PC_DATAROOTDIR}")

configure_file("${MGMTAPI_PC_TEMPLATE}" "${MGMTAPI_PC_OUTPUT}" @ONLY)
file(INSTALL DESTINATION "${MGMTAPI_PC_FULL_LIBDIR}/pkgconfig" TYPE FILE FILES "${MGMTAPI_PC_OUTPUT}")
