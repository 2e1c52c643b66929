# The operation list (operations.txt at the top of the tree) and the checks that keep
# the rest of the tree in step with it.
#
# Reading the list gives, for each operation <Op> (library NEXAL_<Op>, function nxl_<Op>):
#   CAMSDK_OPERATIONS          the <Op> names, in the list's order
#   CAMSDK_OPERATION_CODE_<Op> its operation code, CAMSDK_OPERATION_FOLDER_<Op> its folder
# and writes <build>/generated/camsdk_operations.inc, one CAMSDK_OPERATION(<Op>, <code>)
# a row, for C++ code that needs the list (target camsdk_operation_list).
#
# At the end of the configure step, every place that names the operations is compared with
# the list; where they differ, the configure step fails and names what is missing or extra
# where. The libraries themselves are checked as they are declared (camsdk_deliverable).

set(camsdk_operation_file ${PROJECT_SOURCE_DIR}/operations.txt)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${camsdk_operation_file})
file(STRINGS ${camsdk_operation_file} camsdk_operation_rows REGEX "^[^#]")
set(CAMSDK_OPERATIONS "")
set(camsdk_operation_inc "// Made by cmake/Operations.cmake from operations.txt.\n")
foreach(row IN LISTS camsdk_operation_rows)
  if(NOT row MATCHES "^NEXAL_([A-Za-z0-9]+) +nxl_([A-Za-z0-9]+) +(0x[0-9A-F][0-9A-F][0-9A-F][0-9A-F]) +([a-z0-9_]+) *$"
     OR NOT CMAKE_MATCH_1 STREQUAL CMAKE_MATCH_2)
    message(FATAL_ERROR "operations.txt: '${row}' is not a row "
                        "'NEXAL_<Op> nxl_<Op> 0x<four hex digits, upper case> <folder>'")
  endif()
  set(op ${CMAKE_MATCH_1})
  if(op IN_LIST CAMSDK_OPERATIONS)
    message(FATAL_ERROR "operations.txt: NEXAL_${op} is listed twice")
  endif()
  list(APPEND CAMSDK_OPERATIONS ${op})
  set(CAMSDK_OPERATION_CODE_${op} ${CMAKE_MATCH_3})
  set(CAMSDK_OPERATION_FOLDER_${op} ${CMAKE_MATCH_4})
  string(APPEND camsdk_operation_inc "CAMSDK_OPERATION(${op}, ${CMAKE_MATCH_3})\n")
endforeach()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/camsdk_operations.inc
     CONTENT "${camsdk_operation_inc}")
add_library(camsdk_operation_list INTERFACE)
target_include_directories(camsdk_operation_list INTERFACE ${PROJECT_BINARY_DIR}/generated)

# camsdk_check_operations(<file> <what> <regex>)
#
# Compares the operations named in <file> (relative to the top of the tree) with the
# list. <regex> matches one mention and captures <Op> as its first group and, when it has
# a second group, the operation code there, which must then be the list's. <what> says
# in the error which of the file's lists it is. A file that does not exist (a Windows-only
# test in a tree without it) is not checked.
function(camsdk_check_operations file what regex)
  set(path ${PROJECT_SOURCE_DIR}/${file})
  if(NOT EXISTS ${path})
    return()
  endif()
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
  file(READ ${path} text)
  string(REGEX MATCHALL "${regex}" mentions "${text}")
  set(found "")
  set(problems "")
  foreach(mention IN LISTS mentions)
    string(REGEX MATCH "${regex}" mention "${mention}")
    set(op ${CMAKE_MATCH_1})
    list(APPEND found ${op})
    if(NOT op IN_LIST CAMSDK_OPERATIONS)
      string(APPEND problems "\n  NEXAL_${op}: not in operations.txt")
    elseif(NOT CMAKE_MATCH_2 STREQUAL "")
      string(TOUPPER "${CMAKE_MATCH_2}" code)
      string(REPLACE "0X" "0x" code "${code}")
      if(NOT code STREQUAL CAMSDK_OPERATION_CODE_${op})
        string(APPEND problems
               "\n  NEXAL_${op}: operation code ${CMAKE_MATCH_2}, operations.txt says ${CAMSDK_OPERATION_CODE_${op}}")
      endif()
    endif()
  endforeach()
  foreach(op IN LISTS CAMSDK_OPERATIONS)
    if(NOT op IN_LIST found)
      string(APPEND problems "\n  NEXAL_${op}: missing")
    endif()
  endforeach()
  if(problems)
    message(SEND_ERROR "${file}, ${what}, differs from operations.txt:${problems}")
  endif()
endfunction()

# Every place that names the operations, checked at the end of the configure step.
function(camsdk_check_operation_list)
  get_property(deliverables GLOBAL PROPERTY CAMSDK_DELIVERABLES)
  foreach(op IN LISTS CAMSDK_OPERATIONS)
    if(NOT NEXAL_${op} IN_LIST deliverables)
      message(SEND_ERROR "operations.txt lists NEXAL_${op}, but no "
              "camsdk_deliverable(NEXAL_${op} ...) in ${CAMSDK_OPERATION_FOLDER_${op}}/CMakeLists.txt makes it")
    endif()
  endforeach()

  # Each place: the file, which of its lists, and the regex of one mention of <Op> in it
  # (with the operation code as a second group where the list states it).
  set(op "([A-Za-z0-9]+)")
  set(code "(0x[0-9A-Fa-f]+)")
  foreach(place
      "include/camsdk.h | the prototypes, HRESULT nxl_<Op>(...) | HRESULT[A-Z_ ]* nxl_${op}\\("
      "include/camsdk.h | the function types, PFN_nxl_<Op> | typedef HRESULT[A-Z_ ]* \\(\\*PFN_nxl_${op}\\)"
      "include/camsdk.h | the table of libraries in its opening comment | \n \\*   NEXAL_${op} +nxl_"
      "core/operations.h | the operation codes, Operation k<Op> | Operation k${op}\\{${code},"
      "docs/api.md | the table of libraries | \n[|] `NEXAL_${op}` [|] `nxl_[A-Za-z0-9]+` [|] ${code} [|]"
      "examples/demo.cpp | the demo's operations, kOperations | \n +\\{\"[a-z0-9-]+\", \"nxl_${op}\""
      "tests/windows/host_test.cpp | the host test's rows | \\{L\"NEXAL_${op}\\.dll\""
      "tests/zip_contents.txt | the libraries | /bin/NEXAL_${op}\\.dll\n"
      "tests/zip_contents.txt | the module definition files | /lib/NEXAL_${op}\\.def\n"
      "tests/zip_contents.txt | the import libraries | /lib/libNEXAL_${op}\\.dll\\.a\n"
      "tests/zip_contents.txt | the MSVC import libraries | /lib/NEXAL_${op}\\.lib\n")
    string(REPLACE " | " ";" place "${place}")
    camsdk_check_operations(${place})
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL camsdk_check_operation_list)
