# The installed package as a host takes it: the consumer project (tests/consumer) built
# and run against an install tree inside the build tree, and on Windows the zip.
# Sanitizer builds have none: their libraries need the sanitizer runtime in the host.
if(CAMSDK_SANITIZE)
  return()
endif()

set(consumer_env CMAKE=${CMAKE_COMMAND} CC=${CMAKE_C_COMPILER})
if(WIN32)
  list(APPEND consumer_env TOOLCHAIN=${CMAKE_TOOLCHAIN_FILE} DLLTOOL=${CMAKE_DLLTOOL})
endif()
add_test(NAME package.consumer
         COMMAND ${CMAKE_COMMAND} -E env ${consumer_env}
                 ${CMAKE_CURRENT_SOURCE_DIR}/consumer/run.sh ${CMAKE_BINARY_DIR}
                 ${CMAKE_CROSSCOMPILING_EMULATOR})
# Installing and packing both run the build's install rules.
set_tests_properties(package.consumer PROPERTIES RESOURCE_LOCK install)

if(WIN32)
  add_test(NAME package.zip
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check_zip.sh ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR}
                   ${CMAKE_OBJDUMP} ${CMAKE_CURRENT_SOURCE_DIR}/zip_contents.txt
                   ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(package.zip PROPERTIES RESOURCE_LOCK install)
endif()
