# The ABI of the ten libraries against the baseline in abi/ (tests/check_abi.sh, with
# libabigail's abidw and abidiff), and the check failing on a deliberately changed
# record. Native builds with debug information only: abidw reads the types from it.
# `cmake --build <build> --target abi_baseline` rewrites the baseline.
find_program(CAMSDK_ABIDW abidw)
find_program(CAMSDK_ABIDIFF abidiff)
if(WIN32 OR CAMSDK_SANITIZE OR NOT CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Debug)$")
  return()
endif()
if(NOT CAMSDK_ABIDW OR NOT CAMSDK_ABIDIFF)
  message(STATUS "abidw/abidiff not found (Debian's abigail-tools): no ABI check")
  return()
endif()

set(check ${CMAKE_CURRENT_SOURCE_DIR}/check_abi.sh ${CAMSDK_ABIDW} ${CAMSDK_ABIDIFF})
set(baseline_dir ${PROJECT_SOURCE_DIR}/abi)
get_property(deliverables GLOBAL PROPERTY CAMSDK_DELIVERABLES)
set(update_commands)
foreach(deliverable IN LISTS deliverables)
  add_test(NAME abi.${deliverable}
           COMMAND ${check} $<TARGET_FILE:${deliverable}> ${baseline_dir}/${deliverable}.abi)
  list(APPEND update_commands COMMAND ${check} $<TARGET_FILE:${deliverable}>
                              ${baseline_dir}/${deliverable}.abi --update)
endforeach()
add_custom_target(abi_baseline ${update_commands} VERBATIM)
add_dependencies(abi_baseline ${deliverables})

# The check fails on a changed record: a library built against a copy of the header whose
# CamDataGrp1 has a wider field9 (its layout checks dropped from the copy).
file(READ ${PROJECT_SOURCE_DIR}/include/camsdk.h header)
string(REPLACE "  uint16_t field9;\n" "  uint32_t field9;\n" header "${header}")
string(REGEX REPLACE "CAMSDK_ASSERT_LAYOUT\\([^\n]*CamDataGrp1[^\n]*\n" "" header "${header}")
set(changed_dir ${CMAKE_CURRENT_BINARY_DIR}/abi_changed)
file(WRITE ${changed_dir}/camsdk.h.new "${header}")
configure_file(${changed_dir}/camsdk.h.new ${changed_dir}/include/camsdk.h COPYONLY)
add_library(camsdk_abi_changed_record SHARED abi/changed_record.cpp)
target_include_directories(camsdk_abi_changed_record PRIVATE ${changed_dir}/include)
# Named like the real library (in a folder of its own), so that the record is the only
# difference.
set_target_properties(camsdk_abi_changed_record PROPERTIES
  OUTPUT_NAME NEXAL_GetCamDataGrp1 SOVERSION ${CAMSDK_SOVERSION}
  CXX_VISIBILITY_PRESET hidden LIBRARY_OUTPUT_DIRECTORY ${changed_dir})
add_test(NAME abi.check_catches_a_changed_record
         COMMAND ${check} $<TARGET_FILE:camsdk_abi_changed_record>
                 ${baseline_dir}/NEXAL_GetCamDataGrp1.abi)
set_tests_properties(abi.check_catches_a_changed_record PROPERTIES
  PASS_REGULAR_EXPRESSION "CamDataGrp1.*size changed from 160 to 176.*its ABI differs")
