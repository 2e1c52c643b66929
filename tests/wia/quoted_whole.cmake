# cmake -DQUOTED=<file> -DIN=<document> -P quoted_whole.cmake: passes when <document>
# holds the whole of <file>, byte for byte, so that a quoted example cannot drift from
# the one that is built and run.
file(READ ${QUOTED} quoted)
file(READ ${IN} document)
string(FIND "${document}" "${quoted}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${IN} does not quote ${QUOTED} whole")
endif()
