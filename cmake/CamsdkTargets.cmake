# Optimised GCC builds, native and MinGW-w64, link with link-time optimisation: the
# core's small helpers (the bounded reader's checks, the checksum, the escape call) are
# then inlined into each library as if they were written there, which the benchmarks
# (bench/) show is a good part of a short command's cost. Debug and sanitizer builds link
# as they compile. The MinGW-w64 DLLs once crashed under Wine on their first call with
# it: ld does not count a module definition file's export as a reference when it resolves
# symbols for the LTO plugin, so GCC dropped the hidden exported function and ld exported
# a placeholder at address 0. core/export.h marks the export dllexport, which GCC keeps;
# bench/lto-repro/run.sh shows the fault and the fix on a one-function DLL.
option(CAMSDK_LTO "Link-time optimisation in optimised GCC builds" ON)
if(CAMSDK_LTO AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT CAMSDK_SANITIZE
   AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  include(CheckIPOSupported)
  check_ipo_supported(RESULT camsdk_ipo LANGUAGES C CXX)
  if(camsdk_ipo)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
    set(CMAKE_POLICY_DEFAULT_CMP0069 NEW)  # GoogleTest's older CMakeLists too, quietly
  endif()
endif()

# Our own code builds with every warning as an error; third-party code does not.
function(camsdk_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Werror)
endfunction()

# On Windows the GCC runtime (libgcc, libstdc++ and, with the posix threads model,
# winpthread) is linked statically into every DLL and program: the libraries then import
# only Windows system DLLs, and the tests and the demo run where no MinGW DLL is around.
if(MINGW)
  add_link_options(-static)
endif()

# camsdk_deliverable(<Name> SYMBOL <nxl_name> SOURCES <files...> [LINK <static libs...>])
#
# Makes the shared library <Name> (libNEXAL_<Op>.so, NEXAL_<Op>.dll) from its sources,
# the core and the platform's task allocator, exporting <nxl_name> and nothing else. On
# Windows each DLL also gets the project's version resource and the core's DllMain.
# With tests enabled it also makes <Name>_seam: the same objects linked with the test
# allocator, so a test can fail any chosen allocation inside the library.
function(camsdk_deliverable name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SYMBOL" "SOURCES;LINK")
  add_library(${name}_objects OBJECT ${arg_SOURCES})
  if(NOT WIN32)
    target_sources(${name}_objects PRIVATE ${PROJECT_SOURCE_DIR}/core/build_note.cpp)
  endif()
  target_link_libraries(${name}_objects PRIVATE camsdk_core ${arg_LINK})
  set_target_properties(${name}_objects PROPERTIES
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  camsdk_warnings(${name}_objects)

  set(exports_file ${CMAKE_CURRENT_BINARY_DIR}/${name}.exports)
  if(WIN32)
    set(exports_file ${CMAKE_CURRENT_BINARY_DIR}/${name}.def)
    file(CONFIGURE OUTPUT ${exports_file}
         CONTENT "LIBRARY ${name}\nEXPORTS\n    ${arg_SYMBOL}\n")
  else()
    file(CONFIGURE OUTPUT ${exports_file}
         CONTENT "{\n  global: ${arg_SYMBOL};\n  local: *;\n};\n")
  endif()

  set(variants ${name})
  if(CAMSDK_BUILD_TESTS)
    list(APPEND variants ${name}_seam)
  endif()
  foreach(variant IN LISTS variants)
    add_library(${variant} SHARED $<TARGET_OBJECTS:${name}_objects>)
    # The LINK libraries come first: static libraries are searched in order, and they
    # use the core and the task allocator.
    if(variant STREQUAL name)
      target_link_libraries(${variant} PRIVATE ${arg_LINK} camsdk_core camsdk_task_memory)
    else()
      target_link_libraries(${variant} PRIVATE ${arg_LINK} camsdk_core camsdk_task_memory_seam)
    endif()
    target_link_libraries(${variant} INTERFACE camsdk_headers)
    set_target_properties(${variant} PROPERTIES
      VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
      CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    if(WIN32)
      set(CAMSDK_RC_NAME ${variant})
      set(CAMSDK_RC_SYMBOL ${arg_SYMBOL})
      configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in
                     ${CMAKE_CURRENT_BINARY_DIR}/${variant}.rc @ONLY)
      set_target_properties(${variant} PROPERTIES PREFIX "")
      target_sources(${variant} PRIVATE ${exports_file} ${CMAKE_CURRENT_BINARY_DIR}/${variant}.rc
                                        $<TARGET_OBJECTS:camsdk_dll_main>)
    else()
      target_link_options(${variant} PRIVATE
        -Wl,--version-script=${exports_file} -Wl,--exclude-libs,ALL ${CAMSDK_NO_UNDEFINED})
      set_property(TARGET ${variant} APPEND PROPERTY LINK_DEPENDS ${exports_file})
    endif()
  endforeach()

  set_property(GLOBAL APPEND PROPERTY CAMSDK_DELIVERABLES ${name})
  set_property(GLOBAL PROPERTY CAMSDK_SYMBOL_${name} ${arg_SYMBOL})
  set_property(GLOBAL PROPERTY CAMSDK_LINK_${name} ${arg_LINK})
endfunction()
