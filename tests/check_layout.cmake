# cmake -DDOC=<document> -DTREE=<top of the tree> -P check_layout.cmake
#
# The document's layout section (docs/building.md's, for this tree) matches the tree: every
# folder at the top of the tree, in tests/ and in sim/ (the simulated camera's roads)
# starts a line of it (hidden folders and build/ aside), and every path a line of it
# starts with exists.
cmake_minimum_required(VERSION 3.25)
get_filename_component(TREE "${TREE}" ABSOLUTE)

file(READ ${DOC} doc)
string(REGEX MATCH "\n## Layout\n\n```\n([^`]*)```" block "${doc}")
set(block "\n${CMAKE_MATCH_1}")
set(problems "")

file(GLOB top RELATIVE ${TREE} LIST_DIRECTORIES true ${TREE}/*)
file(GLOB below_tests RELATIVE ${TREE} LIST_DIRECTORIES true ${TREE}/tests/*)
file(GLOB below_sim RELATIVE ${TREE} LIST_DIRECTORIES true ${TREE}/sim/*)
foreach(path IN LISTS top below_tests below_sim)
  if(IS_DIRECTORY ${TREE}/${path} AND NOT path MATCHES "^(build|\\.)" AND
     NOT block MATCHES "\n${path}/")
    string(APPEND problems "\n  ${path}/: in the tree, but no line of the layout starts with it")
  endif()
endforeach()

string(REGEX MATCHALL "\n[A-Za-z0-9_.][A-Za-z0-9_./-]*" named "${block}")
foreach(line IN LISTS named)
  string(STRIP "${line}" path)
  if(NOT EXISTS ${TREE}/${path})
    string(APPEND problems "\n  ${path}: in the layout, but not in the tree")
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "${DOC}, its layout section, differs from the tree:${problems}")
endif()
message(STATUS "the layout names every folder of the tree")
