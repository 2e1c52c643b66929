# cmake -DTREE=<top of the tree> -DPUBLIC=<public header;...> [-DHELD=<folder;...>]
#       [-DUNIQUE=<folder;...>] -P check_includes.cmake
# (HELD: every folder unless given; UNIQUE: every folder of the product unless given.)
#
# The include graph keeps the layers (PUBLIC: the public headers from the top of the tree,
# which hosts include by file name, as the package lays them side by side):
# - no product file includes a file of tests/ or testing/ (the tests, fuzz targets and
#   benchmarks use the product, never the reverse), and testing/, fuzz/ and bench/ none of
#   tests/ (what they share with the tests is testing/'s);
# - sim/, the camera's side of the wire, includes only itself ("sim/...") and the public
#   headers of include/ and sim/: nothing of the host side (core/, transport/, ptp/,
#   ptpip/, usb/, wire/ ...);
# - in sim/ and testing/ every quoted include is from the top of the tree or a public
#   header's name, and in examples/ (built against the public headers alone) a file of
#   its own folder or a public header's name: none resolves by the order of an include path;
#   in the other folders (HELD) every quoted include is from the top of the tree, beside
#   the includer or a public header's name;
# - no two headers of the product (UNIQUE) share a file name.
# Prints each include that breaks a rule, with its file, and fails; or passes. (Generated
# tables, "*.inc", are the build's and are not checked; nor are the checks' fixtures.)
cmake_minimum_required(VERSION 3.25)
get_filename_component(TREE "${TREE}" ABSOLUTE)

# The folders that are not the product: what checks it, builds it or describes it.
set(not_product tests testing fuzz bench cmake scripts docs abi build)
set(host_side core wire transport datagroups taglists fileinfo commands ptp ptpip usb wia)
set(public_names "")
foreach(header IN LISTS PUBLIC)
  get_filename_component(name ${header} NAME)
  list(APPEND public_names ${name})
  string(REGEX REPLACE "/[^/]*$" "" public_folder_${name} "${header}")
endforeach()

# (The fixtures of the checks break the rules on purpose.)
file(GLOB_RECURSE sources RELATIVE ${TREE} ${TREE}/*.h ${TREE}/*.hpp ${TREE}/*.c ${TREE}/*.cpp)
list(FILTER sources EXCLUDE REGEX "^(build/|\\.|tests/fixtures/)")
# By default every folder is held to the rules of includes by name and of one meaning per name.
file(GLOB tops RELATIVE ${TREE} LIST_DIRECTORIES true ${TREE}/*)
list(FILTER tops EXCLUDE REGEX "^(build|\\.)")
if(NOT DEFINED HELD)
  set(HELD ${tops})
endif()
if(NOT DEFINED UNIQUE)
  set(UNIQUE ${tops})
  list(REMOVE_ITEM UNIQUE ${not_product})
endif()
set(problems "")
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" top "${source}")
  if(top STREQUAL source)
    set(top "")
  endif()
  get_filename_component(folder ${source} DIRECTORY)
  file(STRINGS ${TREE}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "include[ \t]*([\"<])([^\">]+)[\">]" found "${line}")
    set(quoted "${CMAKE_MATCH_1}")
    set(path "${CMAKE_MATCH_2}")
    if(path MATCHES "\\.inc$")
      continue()
    endif()
    if(quoted STREQUAL "<")
      set(where "\n  ${source}: #include <${path}>")
    else()
      set(where "\n  ${source}: #include \"${path}\"")
    endif()
    string(REGEX MATCH "^[^/]+" first "${path}")
    get_filename_component(name ${path} NAME)
    # What a quoted include can reach: the file beside the includer, the file from the top
    # of the tree, and failing both any file of the tree that ends with that path.
    set(reached "")
    if(quoted STREQUAL "\"")
      if(EXISTS ${TREE}/${folder}/${path} AND NOT IS_DIRECTORY ${TREE}/${folder}/${path})
        file(RELATIVE_PATH beside ${TREE} ${TREE}/${folder}/${path})
        list(APPEND reached ${beside})
      endif()
      if(EXISTS ${TREE}/${path} AND NOT IS_DIRECTORY ${TREE}/${path})
        list(APPEND reached ${path})
      endif()
      if(NOT reached AND name STREQUAL path AND name IN_LIST public_names)
        list(APPEND reached ${public_folder_${name}}/${name})
      elseif(NOT reached)
        string(REPLACE "." "\\." pattern "${path}")
        set(suffix ${sources})
        list(FILTER suffix INCLUDE REGEX "(^|/)${pattern}$")
        list(APPEND reached ${suffix})
      endif()
    endif()

    # The tests' folders a file may not include: the product none of them; the shared
    # support, the fuzz targets and the benchmarks not tests/ (what the tests alone use).
    set(barred "")
    if(NOT top IN_LIST not_product)
      set(barred tests testing)
    elseif(top MATCHES "^(testing|fuzz|bench)$")
      set(barred tests)
    endif()
    list(JOIN barred "|" barred)
    set(into_tests ${reached})
    list(FILTER into_tests INCLUDE REGEX "^(${barred})/")
    if(barred AND (into_tests OR first MATCHES "^(${barred})$"))
      list(JOIN into_tests ", " into_tests)
      string(REPLACE "|" "/ or " barred "${barred}/")
      string(APPEND problems "${where}: ${top}/ includes a file of ${barred}: ${into_tests}")
    endif()

    if(top STREQUAL "sim")
      if(first IN_LIST host_side)
        string(APPEND problems "${where}: sim/ includes the host side's ${first}/")
        continue()
      endif()
      set(outside ${reached})
      list(FILTER outside EXCLUDE REGEX "^(sim|include)/")
      if(outside)
        list(JOIN outside ", " outside)
        string(APPEND problems "${where}: sim/ includes ${outside}")
        continue()
      endif()
    endif()

    if(NOT quoted STREQUAL "\"")
      continue()
    endif()
    set(by_name FALSE)
    if(name STREQUAL path AND name IN_LIST public_names)
      set(by_name TRUE)
    endif()
    if(top STREQUAL "sim" OR top STREQUAL "testing")
      if(by_name AND top STREQUAL "sim" AND NOT public_folder_${name} MATCHES "^(include|sim)$")
        string(APPEND problems "${where}: sim/ includes the host side's public header")
      elseif(NOT by_name AND NOT (first STREQUAL top AND EXISTS ${TREE}/${path}) AND
             NOT (top STREQUAL "testing" AND EXISTS ${TREE}/${path}))
        string(APPEND problems "${where}: resolves by the include path's order (not from the top of the tree)")
      endif()
    elseif(top STREQUAL "examples")
      if(NOT by_name AND NOT (name STREQUAL path AND EXISTS ${TREE}/${folder}/${path}))
        string(APPEND problems "${where}: neither beside it nor a public header")
      endif()
    elseif(top IN_LIST HELD)
      if(NOT by_name AND NOT EXISTS ${TREE}/${path} AND NOT EXISTS ${TREE}/${folder}/${path})
        string(APPEND problems "${where}: resolves by the include path's order (not from the top of the tree)")
      endif()
    endif()
  endforeach()
endforeach()

# One meaning per name: no two headers of the folders named in UNIQUE share a file name.
set(headers ${sources})
list(FILTER headers INCLUDE REGEX "\\.(h|hpp)$")
foreach(header IN LISTS headers)
  string(REGEX MATCH "^[^/]+" top "${header}")
  if(NOT top IN_LIST UNIQUE)
    continue()
  endif()
  get_filename_component(name ${header} NAME)
  if(DEFINED first_of_${name})
    string(APPEND problems "\n  ${name}: two headers share the name, ${first_of_${name}} and ${header}")
  else()
    set(first_of_${name} ${header})
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "the include graph breaks its rules:${problems}")
endif()
list(LENGTH sources count)
message(STATUS "the include graph keeps its rules (${count} files)")
