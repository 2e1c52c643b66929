# What `cmake --install` lays out, and the Windows zip that CPack makes of it:
#
#   include/               camsdk.h, camsim.h; Windows: camwia.h (wia/CMakeLists.txt)
#   bin/                   Windows: the ten DLLs, camsim.dll, camwia.dll, camsdk_demo.exe
#   lib/                   Windows: the MinGW import libraries (lib<Name>.dll.a) and a
#                          module definition file per DLL (<Name>.def), from which MSVC
#                          makes an import library (lib /def:<Name>.def /machine:x64)
#                          Linux: the ten libraries and libcamsim.so
#   lib/cmake/camsdk/      the CMake package: find_package(camsdk 0.0.0.4 CONFIG)
#   lib/pkgconfig/         Linux: camsdk.pc (the header) and camsim.pc (the camera)
#   README.md LICENSE docs/api.md   (Linux: in share/doc/camsdk)
#
# The libraries' test builds (<Name>_seam), the test allocator and GoogleTest are not
# installed.
include(CMakePackageConfigHelpers)

get_property(camsdk_deliverables GLOBAL PROPERTY CAMSDK_DELIVERABLES)
set(camsdk_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/camsdk)

install(TARGETS camsdk_headers camsim ${camsdk_deliverables} EXPORT camsdkTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/camsdk.h sim/camsim.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT camsdkTargets NAMESPACE camsdk:: DESTINATION ${camsdk_cmake_dir})

configure_package_config_file(cmake/camsdkConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/camsdkConfig.cmake INSTALL_DESTINATION ${camsdk_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/camsdkConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/camsdkConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/camsdkConfigVersion.cmake
        DESTINATION ${camsdk_cmake_dir})

if(WIN32)
  foreach(deliverable IN LISTS camsdk_deliverables)
    get_target_property(dir ${deliverable} BINARY_DIR)
    install(FILES ${dir}/${deliverable}.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endforeach()
  get_target_property(dir camsim BINARY_DIR)
  install(FILES ${dir}/camsim.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(TARGETS camsdk_demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES README.md LICENSE DESTINATION .)
  install(FILES docs/api.md DESTINATION docs)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME camsdk)
  set(CPACK_PACKAGE_VENDOR "the camsdk developers")
  set(CPACK_PACKAGE_FILE_NAME camsdk-${PROJECT_VERSION}-win64)
  set(CPACK_STRIP_FILES ON)  # the zip ships without debug information
  include(CPack)
else()
  # pkg-config files that find their own place: the prefix is taken relative to them.
  file(RELATIVE_PATH CAMSDK_PC_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  string(REGEX REPLACE "/$" "" CAMSDK_PC_PREFIX "${CAMSDK_PC_PREFIX}")
  foreach(pc camsdk camsim)
    configure_file(cmake/${pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  endforeach()
  install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES docs/api.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
