# The demo's options as a newcomer uses them: the exit status and what each run shows.
# camsdk_demo_test(<name> <exit status> <regex the output matches> [REJECT <regex>]
#                  ARGS <arguments...>)
function(camsdk_demo_test name status match)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "REJECT" "ARGS")
  add_test(NAME demo.${name}
           COMMAND ${CMAKE_COMMAND} -DEXIT=${status} -DMATCH=${match} -DREJECT=${arg_REJECT}
                   -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/expect_output.cmake --
                   ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:camsdk_demo> ${arg_ARGS})
endfunction()

list(LENGTH CAMSDK_OPERATIONS operations)
set(documented "demo: every operation behaved as documented under the fault .${operations} of ${operations}.")
camsdk_demo_test(help 0 "usage: camsdk_demo.*--trace.*--fault KIND.*refuse.*fail.*malformed.*checksum.*Exit status"
                 ARGS --help)
camsdk_demo_test(trace 0 "command, short pair, 42 bytes:.*02 02 01 05.*answer, 30 bytes reported, response code 0x2001 .OK."
                 ARGS --trace snap)
camsdk_demo_test(one_operation 0 "== files.*CAM_0002.MOV +3840x2160 25p.*as documented .1 of 1."
                 REJECT "== snap" ARGS files)
camsdk_demo_test(fault.refuse 0 "nxl_SnapCommand.0x0102. -> 0xA0002019 .camera: Device Busy.*nxl_GetMovieFileInfo.* -> 0xA0002019.*${documented}"
                 ARGS --fault refuse)
camsdk_demo_test(fault.refuse_code 0 "nxl_SnapCommand.0x0102. -> 0xA0002002 .camera: General Error."
                 ARGS --fault=refuse=0x2002 snap)
camsdk_demo_test(fault.fail 0 "nxl_ConfigAPI -> 0x8007001F.*Escape itself failed.*${documented}"
                 ARGS --fault fail)
camsdk_demo_test(fault.malformed 0 "nxl_SnapCommand.0x0102. -> S_OK.*nxl_GetCamDataGrp1 -> E_CAM_CHECKSUM.*nxl_GetCamDataGroupMovie -> E_CAM_MALFORMED.*nxl_ConfigAPI -> E_CAM_MALFORMED.*nxl_GetMovieFileInfo.* -> E_CAM_MALFORMED.*${documented}"
                 ARGS --fault malformed)
camsdk_demo_test(fault.checksum 0 "nxl_GetCamDataGrp1 -> E_CAM_CHECKSUM.*nxl_GetCamDataGroupMovie -> E_CAM_CHECKSUM.*nxl_ConfigAPI -> E_CAM_CHECKSUM.*nxl_GetMovieFileInfo.* -> S_OK.*${documented}"
                 ARGS --fault checksum)
camsdk_demo_test(unknown_operation 2 "unknown operation 'zoom'" ARGS zoom)
camsdk_demo_test(unknown_fault 2 "unknown fault 'refuse=0x2001'" ARGS --fault refuse=0x2001)
camsdk_demo_test(ptpip.with_fault 2 "--fault makes the simulated camera misbehave"
                 ARGS --device ptpip://127.0.0.1:9 --fault refuse)
camsdk_demo_test(ptpip.unreachable 4 "cannot connect to 127.0.0.1:9: 0x800704C9 CAMPTPIP_E_CONNECT_REFUSED"
                 ARGS --device ptpip://127.0.0.1:9)

# The demo's parsing of numbers and its escaping of camera strings, as tables.
add_executable(camsdk_demo_text_tests ptp/demo_text_test.cpp ${PROJECT_SOURCE_DIR}/examples/demo_text.cpp)
target_link_libraries(camsdk_demo_text_tests PRIVATE camsdk_testing gtest_main)
camsdk_warnings(camsdk_demo_text_tests)
gtest_discover_tests(camsdk_demo_text_tests ${camsdk_gtest_properties})

# Handles as --help says: 010 is ten (the camera refuses it by name), 08 is eight; a
# handle with a space, a sign or in octal is no handle (so it is taken as an operation).
camsdk_demo_test(download.decimal_010 1 "camptp_get_object_info.0x0000000A.: 0xA0002009 .camera: Invalid ObjectHandle.*camptp_get_object_info.0x00000008.: 0xA0002009.*demo: 0 of 2 objects downloaded"
                 ARGS --download . 010 08)
camsdk_demo_test(download.not_a_handle 2 "unknown operation ' 3'" ARGS --download . " 3")
camsdk_demo_test(count.not_a_number 2 "--count takes a number of pictures" ARGS --tether . --count -1)
camsdk_demo_test(wait.zero 2 "--wait takes a number of seconds, 1 to 86400" ARGS --tether . --wait 0)
camsdk_demo_test(wait.alone 2 "--wait goes with --tether" ARGS objects --wait 5)
camsdk_demo_test(fault.whitespace 2 "unknown fault" ARGS "--fault=refuse=\t0x2002")
# --help wherever it stands, on standard output, exit 0.
camsdk_demo_test(help.after_others 0 "usage: camsdk_demo.*--wait SECONDS.*130 +interrupted by Ctrl-C"
                 ARGS --device bogus --help)
add_test(NAME demo.help_on_standard_output
         COMMAND bash -c "out=$(\"$@\" --help 2>/dev/null) && grep -q '^usage: camsdk_demo' <<<\"$out\""
                 help ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:camsdk_demo>)

# --tether --count 3 against a camera that adds two objects per capture, announces one
# twice and sends a CaptureComplete of no capture every 200 ms: every object once, in
# order, within the deadline, on each road with events (the Windows demo too, with the
# native responder and with its own under Wine); the directory's name is not ASCII.
set(tether ${CMAKE_CURRENT_SOURCE_DIR}/ptp/demo_tether.sh)
set(demo_command ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:camsdk_demo>)
add_test(NAME demo.tether.sim COMMAND ${tether} sim -- ${demo_command})
add_test(NAME demo.tether.ptpip
         COMMAND ${tether} ptpip ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:camsim-server> -- ${demo_command})
if(WIN32 AND CAMSDK_NATIVE_SERVER)
  add_test(NAME demo.tether.ptpip_windows_to_linux
           COMMAND ${tether} ptpip ${CAMSDK_NATIVE_SERVER} -- ${demo_command})
endif()
if(TARGET camsim-usb)
  add_test(NAME demo.tether.usb COMMAND ${tether} usb $<TARGET_FILE:camsim-usb> -- ${demo_command})
endif()
# A camera that deletes each capture's third object once announced: the demo reports it
# unknown and skips it (natively: the fixture drives the camera's own device).
if(NOT WIN32)
  add_executable(camsdk_demo_forgetful_camera ptp/demo_forgetful_camera.c)
  target_link_libraries(camsdk_demo_forgetful_camera PRIVATE camsim camptp)
  # A C program over C++ libraries: linked as C++, so that a sanitizer build brings the
  # C++ parts of its runtime.
  set_target_properties(camsdk_demo_forgetful_camera PROPERTIES LINKER_LANGUAGE CXX)
  camsdk_warnings(camsdk_demo_forgetful_camera)
  add_test(NAME demo.tether.unknown_object
           COMMAND ${tether} forgetful $<TARGET_FILE:camsdk_demo_forgetful_camera> -- ${demo_command})
endif()
camsdk_demo_test(tether.capture_flags_in_process_only 2 "the capture flags shape the simulated camera in-process"
                 ARGS --device ptpip://127.0.0.1:9 --capture-objects 2 --tether .)

# Ctrl-C and SIGTERM in the middle of a download, and a file-size limit: exit 130, 143
# and 1, nothing left in the directory; the Windows demo under Wine, Ctrl-C.
set(interrupt ${CMAKE_CURRENT_SOURCE_DIR}/ptp/demo_interrupt.sh)
if(WIN32)
  add_test(NAME demo.interrupt COMMAND ${interrupt} --windows ${demo_command})
else()
  add_test(NAME demo.interrupt COMMAND ${interrupt} ${demo_command})
endif()
