# Optimised GCC builds, native and MinGW-w64, link with link-time optimisation: the
# core's small helpers (the bounded reader's checks, the checksum, the escape call) are
# then inlined into each library as if they were written there, which the benchmarks
# (bench/) show is a good part of a short command's cost. Debug and sanitizer builds link
# as they compile. The MinGW-w64 DLLs once crashed under Wine on their first call with
# it: ld does not count a module definition file's export as a reference when it resolves
# symbols for the LTO plugin, so GCC dropped the hidden exported function and ld exported
# a placeholder at address 0 instead of failing. camsdk_library_exports therefore names
# every export to ld with --require-defined as well, which ld does pass on (and which
# fails the link should an export be missing); bench/lto-repro/run.sh shows the fault and
# the fix on a one-function DLL.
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

# camsdk_link_sockets(<target> <PUBLIC|PRIVATE>): what a target that speaks PTP/IP over
# TCP links, sockets and threads: Winsock (ws2_32, a system DLL) on Windows, the thread
# library elsewhere.
function(camsdk_link_sockets target scope)
  if(WIN32)
    target_link_libraries(${target} ${scope} ws2_32)
  else()
    find_package(Threads REQUIRED)
    target_link_libraries(${target} ${scope} Threads::Threads)
  endif()
endfunction()

# Nothing is visible outside a shared library unless its export rules say so: every
# target of the project compiles with hidden visibility (C and C++, inline functions too).
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

# camsdk_library_exports(<target> SYMBOLS <name>... DESCRIPTION "<text>")
#
# The export rules of a shared library of the project: applied to an existing SHARED
# target, it makes the library export exactly the C functions SYMBOLS and nothing else.
#   Linux:   a version script (<target>.exports in the calling folder's build folder)
#            that makes SYMBOLS global and everything else local; hidden visibility
#            (C and C++); -Wl,--exclude-libs,ALL, so nothing of a static library linked
#            in is exported; and -Wl,--no-undefined (outside sanitizer builds), so the
#            library resolves every symbol it uses.
#   Windows: a module definition file (<target>.def in the calling folder's build
#            folder, installed for MSVC hosts) exporting SYMBOLS undecorated; the version
#            resource (cmake/version.rc.in: the project's version, 0.0.0.4, as file and
#            product version, DESCRIPTION in its FileDescription); no `lib` prefix
#            (<target>.dll); and the shared DllMain (core/dll_main.cpp).
# The sources must declare each of SYMBOLS with default visibility (CAMSDK_EXPORT of
# core/export.h, or `#pragma GCC visibility push(default)` around a C header's
# declarations, as sim/camsim.h does): a version script cannot export a hidden symbol.
# Call it in the folder that makes the target, before tests/ is configured: the tests
# check every such library's export table against SYMBOLS (exports.<target>). Every
# shared library of the project uses it: the ten libraries (camsdk_deliverable), the
# simulated camera (sim/), the device providers.
function(camsdk_library_exports target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION" "SYMBOLS")
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "SHARED_LIBRARY" OR NOT arg_SYMBOLS OR NOT DEFINED arg_DESCRIPTION
     OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "camsdk_library_exports(${target}): a SHARED library, SYMBOLS and a "
                        "DESCRIPTION are required (${ARGN})")
  endif()
  set_target_properties(${target} PROPERTIES
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(WIN32)
    set(def ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
    list(JOIN arg_SYMBOLS "\n    " lines)
    file(CONFIGURE OUTPUT ${def} CONTENT "LIBRARY ${target}\nEXPORTS\n    ${lines}\n")
    set(CAMSDK_RC_NAME ${target})
    set(CAMSDK_RC_DESCRIPTION "${arg_DESCRIPTION}")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in
                   ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
    set_target_properties(${target} PROPERTIES PREFIX "")
    target_sources(${target} PRIVATE ${def} ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc
                                     $<TARGET_OBJECTS:camsdk_dll_main>)
    # ld tells the LTO plugin nothing of the .def's exports: it must hear of each one,
    # or link-time optimisation drops the hidden function (see the LTO rule above).
    list(TRANSFORM arg_SYMBOLS PREPEND "LINKER:--require-defined=" OUTPUT_VARIABLE required)
    target_link_options(${target} PRIVATE ${required})
  else()
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports)
    list(JOIN arg_SYMBOLS ";\n    " lines)
    file(CONFIGURE OUTPUT ${script} CONTENT "{\n  global:\n    ${lines};\n  local: *;\n};\n")
    target_link_options(${target} PRIVATE
      -Wl,--version-script=${script} -Wl,--exclude-libs,ALL ${CAMSDK_NO_UNDEFINED})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
  endif()
  # The tests check each library's export table against SYMBOLS (exports.<target>).
  set_property(GLOBAL APPEND PROPERTY CAMSDK_LIBRARIES ${target})
  set_property(GLOBAL PROPERTY CAMSDK_EXPORTS_${target} ${arg_SYMBOLS})
endfunction()

# The operation list, operations.txt, and the checks that keep the tree in step with it.
include(Operations)

# camsdk_deliverable(NEXAL_<Op> SOURCES <files...> [LINK <static libs...>])
#
# Makes the shared library NEXAL_<Op> (libNEXAL_<Op>.so, NEXAL_<Op>.dll) of an operation
# of operations.txt, in the folder the list names for it, from its sources, the core and
# the platform's task allocator, exporting nxl_<Op> and nothing else
# (camsdk_library_exports). With tests enabled it also makes <Name>_seam: the same
# objects linked with the task allocator named by CAMSDK_TASK_MEMORY_SEAM (the test
# allocator's, testing/), so a test can fail any chosen allocation inside the library.
function(camsdk_deliverable name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LINK")
  string(REGEX REPLACE "^NEXAL_" "" op ${name})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  if(NOT op IN_LIST CAMSDK_OPERATIONS)
    message(FATAL_ERROR "camsdk_deliverable(${name}): not in operations.txt; add its row "
                        "(${name} nxl_${op} <operation code> ${folder})")
  elseif(NOT folder STREQUAL CAMSDK_OPERATION_FOLDER_${op})
    message(FATAL_ERROR "camsdk_deliverable(${name}) is in ${folder}/, operations.txt "
                        "says ${CAMSDK_OPERATION_FOLDER_${op}}/")
  endif()
  set(arg_SYMBOL nxl_${op})
  add_library(${name}_objects OBJECT ${arg_SOURCES})
  target_link_libraries(${name}_objects PRIVATE camsdk_core ${arg_LINK})
  camsdk_warnings(${name}_objects)

  set(variants ${name})
  set(task_memory_${name} camsdk_task_memory)
  if(CAMSDK_TASK_MEMORY_SEAM)
    list(APPEND variants ${name}_seam)
    set(task_memory_${name}_seam ${CAMSDK_TASK_MEMORY_SEAM})
  endif()
  foreach(variant IN LISTS variants)
    add_library(${variant} SHARED $<TARGET_OBJECTS:${name}_objects>)
    # The LINK libraries come first: static libraries are searched in order, and they
    # use the core and the task allocator.
    target_link_libraries(${variant} PRIVATE ${arg_LINK} camsdk_core ${task_memory_${variant}})
    target_link_libraries(${variant} INTERFACE camsdk_headers)
    set_target_properties(${variant} PROPERTIES
      VERSION ${PROJECT_VERSION} SOVERSION ${CAMSDK_SOVERSION})
    camsdk_library_exports(${variant} SYMBOLS ${arg_SYMBOL} DESCRIPTION "${arg_SYMBOL}")
  endforeach()

  set_property(GLOBAL APPEND PROPERTY CAMSDK_DELIVERABLES ${name})
  set_property(GLOBAL PROPERTY CAMSDK_LINK_${name} ${arg_LINK})
endfunction()
