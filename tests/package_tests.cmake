# The installed package as a host takes it: the example hosts it ships, built from the
# package alone and run; on Windows the zip, its documents, and an MSVC-toolchain host
# linked through its import libraries. Sanitizer builds have none of these: their
# libraries need the sanitizer runtime in the host.
if(CAMSDK_SANITIZE)
  return()
endif()

set(package_dir ${CMAKE_BINARY_DIR}/package)
set(examples_env CMAKE=${CMAKE_COMMAND} CC=${CMAKE_C_COMPILER})
if(WIN32)
  # The zip, made with CPack, checked and unpacked: the tests below use the unpacked tree.
  set(package_root ${package_dir}/unpacked/camsdk-${PROJECT_VERSION}-win64)
  set(examples_dir ${package_root}/examples)
  add_test(NAME package.zip
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check_zip.sh ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR}
                   ${CMAKE_OBJDUMP} ${CMAKE_CURRENT_SOURCE_DIR}/zip_contents.txt
                   ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(package.zip PROPERTIES FIXTURES_SETUP camsdk_package)
else()
  set(package_root ${package_dir}/install)
  set(examples_dir ${package_root}/${CMAKE_INSTALL_DOCDIR}/examples)
  add_test(NAME package.install
           COMMAND sh -c "rm -rf \"$1\" && \"$2\" --install \"$3\" --prefix \"$1\" >/dev/null"
                   sh ${package_root} ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR})
  set_tests_properties(package.install PROPERTIES FIXTURES_SETUP camsdk_package)
endif()

add_test(NAME package.examples
         COMMAND ${CMAKE_COMMAND} -E env ${examples_env}
                 ${CMAKE_CURRENT_SOURCE_DIR}/check_examples.sh ${examples_dir} ${package_root}
                 ${package_dir}/examples ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(package.examples PROPERTIES FIXTURES_REQUIRED camsdk_package)

# Every link of the package's documents resolves from the document's folder, and in the
# zip every file they name is there; and the check finds one that is not.
if(WIN32)
  set(doc_paths_mode)
else()
  set(doc_paths_mode --links-only)
endif()
add_test(NAME package.doc_paths
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check_doc_paths.sh ${doc_paths_mode} ${package_root})
set_tests_properties(package.doc_paths PROPERTIES FIXTURES_REQUIRED camsdk_package)
set(stale ${CMAKE_CURRENT_BINARY_DIR}/stale_doc)  # outside package/, which the package tests remake
add_test(NAME package.doc_paths_catches_a_missing_file
         COMMAND sh -c "mkdir -p \"$1/docs\" && printf '%s\\n' 'See `examples/demo.cpp`.' \
                        '[the header](../include/camsdk.h)' >\"$1/docs/guide.md\" && \"$2\" \"$1\""
                 sh ${stale} ${CMAKE_CURRENT_SOURCE_DIR}/check_doc_paths.sh)
set_tests_properties(package.doc_paths_catches_a_missing_file PROPERTIES
  PASS_REGULAR_EXPRESSION "docs/guide.md links to \\.\\./include/camsdk.h.*docs/guide.md names examples/demo.cpp")

if(WIN32)
  # A host of the MSVC toolchain links the DLLs through the zip's <Name>.lib files.
  find_program(CAMSDK_CLANG NAMES clang clang-14)
  find_program(CAMSDK_LLD_LINK NAMES lld-link lld-link-14)
  add_test(NAME package.msvc_host
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check_msvc_host.sh ${CAMSDK_CLANG} ${CAMSDK_LLD_LINK}
                   ${package_root} ${package_dir}/msvc_host ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(package.msvc_host PROPERTIES FIXTURES_REQUIRED camsdk_package)
endif()

# The bindings' packages (bindings/packages.cmake): the Windows wheel's contents against
# the operation list (no Windows Python here), and the NuGet package installed from a
# folder by a consumer that runs under Mono. (The Linux wheel's check is
# bindings.python_wheel.)
if(WIN32)
  add_test(NAME package.python_wheel
           COMMAND ${CAMSDK_PYTHON} ${PROJECT_SOURCE_DIR}/bindings/python/check_windows_wheel.py
                   ${CAMSDK_WHEEL} ${PROJECT_SOURCE_DIR}/operations.txt
                   ${PROJECT_SOURCE_DIR}/bindings/python)
  if(CAMSDK_NUPKG)
    add_test(NAME package.nuget
             COMMAND ${PROJECT_SOURCE_DIR}/bindings/dotnet/check_nuget.sh ${CAMSDK_NUPKG}
                     ${CAMSDK_NUGET} ${CAMSDK_MCS} ${CAMSDK_MONO}
                     ${PROJECT_SOURCE_DIR}/bindings/dotnet/examples/ListFiles.cs
                     ${PROJECT_SOURCE_DIR}/operations.txt
                     ${CMAKE_CURRENT_BINARY_DIR}/nuget-consumer  # not in package/: package.zip remakes it
                     ${PROJECT_SOURCE_DIR}/bindings/dotnet/packaging/DllVersions.cs)
    set_tests_properties(package.nuget PROPERTIES TIMEOUT 300)
  endif()
endif()
