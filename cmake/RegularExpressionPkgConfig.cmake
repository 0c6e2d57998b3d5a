# RegularExpression.pc: the library for pkg-config, installed into
# LIBDIR/pkgconfig beside LIBDIR/cmake.  Its paths are relative to the .pc
# file (${pcfiledir}), so `cmake --install --prefix` anywhere gives a file
# that points into that prefix.
set(rx_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${rx_pc_dir}")
  message(FATAL_ERROR "RegularExpression.pc needs a relative CMAKE_INSTALL_LIBDIR, "
                      "not ${CMAKE_INSTALL_LIBDIR}")
endif()
# From LIBDIR/pkgconfig back up to the prefix: one ".." per folder.
string(REGEX REPLACE "[^/]+" ".." RX_PC_TO_PREFIX "${rx_pc_dir}")
foreach(kind INCLUDEDIR LIBDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(RX_PC_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(RX_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/RegularExpression.pc.in
               ${PROJECT_BINARY_DIR}/RegularExpression.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/RegularExpression.pc DESTINATION ${rx_pc_dir})
