# What `cmake --install` lays out, and the Windows zip that CPack makes of it:
#
#   include/               camsdk.h, camtransport.h, camsim.h, camsim_server.h,
#                          camptpip.h, camptp.h; Linux with libusb: camusb.h; Windows: camwia.h
#                          (wia/CMakeLists.txt)
#   bin/                   camsim-server; Linux with umockdev: camsim-usb; Windows: the ten
#                          DLLs, camsim.dll, camptpip.dll, camptp.dll, camwia.dll,
#                          camsdk_demo.exe, and camsdk_layout.json beside the DLLs
#   lib/                   Windows: per DLL, the MinGW import library (lib<Name>.dll.a),
#                          the MSVC import library (<Name>.lib, made by llvm-dlltool) and
#                          the module definition file (<Name>.def)
#                          Linux: the ten libraries, libcamsim.so, libcamptpip.so, libcamptp.so,
#                          libcamusb.so (with libusb), and camsdk_layout.json beside them
#   lib/cmake/camsdk/      the CMake package: find_package(camsdk 0.0.0.4 CONFIG), and
#                          camsdk-toolchain-mingw64.cmake, the toolchain file that
#                          cross-builds a host for Windows
#   lib/pkgconfig/         Linux: camsdk.pc (the header), camsim.pc (the camera),
#                          camptpip.pc (the PTP/IP transport), camptp.pc (the standard
#                          operations), camusb.pc (the USB transport)
#   examples/              the example hosts, a CMake project of their own
#   README.md LICENSE CHANGELOG.md docs/api.md docs/bindings.md
#                          (Linux: all of these in share/doc/camsdk, with include/ there a
#                          link to the package's include/, so that every link resolves)
# The package's README.md is docs/package-readme.md, written for a host developer who
# has only the package; the source tree's README is for a host developer with the sources.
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
install(FILES include/camsdk.h include/camtransport.h sim/camsim.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT camsdkTargets NAMESPACE camsdk:: DESTINATION ${camsdk_cmake_dir})

# The Python wheel and the NuGet package (bindings/packages.cmake says what each holds).
include(${PROJECT_SOURCE_DIR}/bindings/packages.cmake)

configure_package_config_file(cmake/camsdkConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/camsdkConfig.cmake INSTALL_DESTINATION ${camsdk_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/camsdkConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/camsdkConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/camsdkConfigVersion.cmake
              cmake/camsdk-toolchain-mingw64.cmake
        DESTINATION ${camsdk_cmake_dir})
# The layout facts beside the libraries, where the bindings look for them
# ($CAMSDK_LIBRARY_DIR).
if(CAMSDK_LAYOUT_FILE)
  if(WIN32)
    install(FILES ${CAMSDK_LAYOUT_FILE} DESTINATION ${CMAKE_INSTALL_BINDIR})
  else()
    install(FILES ${CAMSDK_LAYOUT_FILE} DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
endif()

# What the package's documents name: its README, the changelog, the API reference and
# the example hosts (the demo's sources stay in the source tree; the Windows package
# ships the demo program).
# Every example ships on every platform (its CMakeLists.txt builds those the package can
# run), so that the README's links resolve wherever it is read.
set(camsdk_example_files CMakeLists.txt example_host.h consumer.c settings_groups.c
                         tag_lists.c file_listing.c ptpip_camera.c tether.c wia_camera.c
                         usb_camera.c)
list(TRANSFORM camsdk_example_files PREPEND examples/hosts/)
if(WIN32)
  set(camsdk_doc_root .)
else()
  set(camsdk_doc_root ${CMAKE_INSTALL_DOCDIR})
endif()
# The package's README names the platform it was built for in its first line.
if(WIN32)
  set(CAMSDK_PACKAGE_PLATFORM "Windows x86-64")
else()
  set(CAMSDK_PACKAGE_PLATFORM "Linux x86-64")
endif()
configure_file(docs/package-readme.md ${CMAKE_CURRENT_BINARY_DIR}/package-readme.md @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/package-readme.md DESTINATION ${camsdk_doc_root}
        RENAME README.md)
if(NOT WIN32)
  # The documents link to the headers as include/...: from share/doc/camsdk, the
  # package's include/ is reached through a relative link of that name.
  file(RELATIVE_PATH camsdk_doc_to_include /prefix/${camsdk_doc_root} /prefix/${CMAKE_INSTALL_INCLUDEDIR})
  install(CODE "file(CREATE_LINK ${camsdk_doc_to_include}
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${camsdk_doc_root}/include\" SYMBOLIC)")
endif()
install(FILES LICENSE CHANGELOG.md DESTINATION ${camsdk_doc_root})
install(FILES docs/api.md docs/bindings.md DESTINATION ${camsdk_doc_root}/docs)
install(FILES ${camsdk_example_files} DESTINATION ${camsdk_doc_root}/examples)
# The simulated camera as a PTP/IP responder, a program any host can connect to; on
# Linux it finds libcamsim.so in the package's lib/.
if(NOT WIN32)
  set_target_properties(camsim-server PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
endif()
install(TARGETS camsim-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET camsim-usb)  # its USB twin, where umockdev is (Linux)
  set_target_properties(camsim-usb PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  install(TARGETS camsim-usb RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

if(WIN32)
  # Per DLL its module definition file and an MSVC import library made from it, so that
  # an MSVC (or clang-cl, lld-link) host links the DLL as it links any other.
  find_program(CAMSDK_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
  # (camwia's folder installs its own .def.)
  set(camsdk_msvc_libs)
  foreach(library IN LISTS camsdk_deliverables ITEMS camsim camwia camptpip camptp)
    if(NOT TARGET ${library})
      continue()
    endif()
    get_target_property(dir ${library} BINARY_DIR)
    add_custom_command(OUTPUT ${dir}/${library}.lib
      COMMAND ${CAMSDK_LLVM_DLLTOOL} -m i386:x86-64 -d ${dir}/${library}.def -l ${dir}/${library}.lib
      DEPENDS ${dir}/${library}.def VERBATIM
      COMMENT "MSVC import library ${library}.lib")
    list(APPEND camsdk_msvc_libs ${dir}/${library}.lib)
    install(FILES ${dir}/${library}.lib DESTINATION ${CMAKE_INSTALL_LIBDIR})
    if(NOT library STREQUAL camwia)
      install(FILES ${dir}/${library}.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
    endif()
  endforeach()
  add_custom_target(camsdk_msvc_import_libraries ALL DEPENDS ${camsdk_msvc_libs})
  install(TARGETS camsdk_demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME camsdk)
  set(CPACK_PACKAGE_VENDOR "${CAMSDK_COMPANY}")
  set(CPACK_PACKAGE_FILE_NAME camsdk-${PROJECT_VERSION}-win64)
  set(CPACK_STRIP_FILES ON)  # the zip ships without debug information
  include(CPack)
else()
  # pkg-config files that find their own place: the prefix is taken relative to them.
  file(RELATIVE_PATH CAMSDK_PC_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  string(REGEX REPLACE "/$" "" CAMSDK_PC_PREFIX "${CAMSDK_PC_PREFIX}")
  set(camsdk_pcs camsdk camsim camptpip camptp)
  if(CAMSDK_USB)
    list(APPEND camsdk_pcs camusb)
  endif()
  foreach(pc IN LISTS camsdk_pcs)
    configure_file(cmake/${pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  endforeach()
endif()
