# cmake -DDOCS=<api.md> -DHEADERS=<header;...> -P check_api_docs.cmake
#
# The API reference and the headers name the same things: every function, record and
# result code a header declares appears in the reference, and every function, record or
# result code of the SDK the reference names (nxl_..., camsim_..., camptpip_..., camptp_...,
# camusb_..., camwia_..., E_CAM_..., CAMPTPIP_E_..., CAMWIA_E_..., CAM_..., Cam..., TagEntry..., ...Record) is
# declared by one of the headers. Prints what is missing on either side and fails, or prints a count and passes.
cmake_minimum_required(VERSION 3.25)

set(word "[A-Za-z_][A-Za-z0-9_]*")
set(declared_kinds "")  # "<name>|<kind>" for each function, record and result code
set(declared_names "")  # every name the headers declare, constants and macros included
foreach(header IN LISTS HEADERS)
  file(READ ${header} text)
  set(text "\n${text}")
  # Functions: a declaration or an inline definition that starts its line.
  string(REGEX MATCHALL "\n(${word}[ *]+)+${word}\\(" found "${text}")
  foreach(match IN LISTS found)
    string(REGEX MATCH "(${word})\\($" name "${match}")
    set(name ${CMAKE_MATCH_1})
    if(NOT match MATCHES "^\n(typedef|return|if|else) ")
      list(APPEND declared_kinds "${name}|function")
    endif()
  endforeach()
  # Records: every struct the header names.
  string(REGEX MATCHALL "typedef struct ${word}" found "${text}")
  foreach(match IN LISTS found)
    string(REGEX REPLACE "typedef struct " "" name "${match}")
    list(APPEND declared_kinds "${name}|record")
  endforeach()
  # Result codes: HRESULT values, and the macros that make and read them (CAM_...).
  string(REGEX MATCHALL "\n#define ${word}[ (][^\n]*" found "${text}")
  foreach(match IN LISTS found)
    string(REGEX MATCH "^\n#define (${word})" name "${match}")
    set(name ${CMAKE_MATCH_1})
    list(APPEND declared_names ${name})
    if(match MATCHES "^\n#define ${word} \\(\\(HRESULT\\)" OR name MATCHES "^CAM_")
      list(APPEND declared_kinds "${name}|result code")
    endif()
  endforeach()
  # The types a typedef names: function pointers (typedef void (*Name)(...)) and other
  # names for a type (typedef CamEvent Name;), which the reference may mention.
  string(REGEX MATCHALL "typedef [^;(]*\\(\\*${word}\\)" found "${text}")
  foreach(match IN LISTS found)
    string(REGEX MATCH "\\(\\*(${word})\\)$" name "${match}")
    list(APPEND declared_names ${CMAKE_MATCH_1})
  endforeach()
  string(REGEX MATCHALL "typedef ${word} ${word};" found "${text}")
  foreach(match IN LISTS found)
    string(REGEX MATCH " (${word});$" name "${match}")
    list(APPEND declared_names ${CMAKE_MATCH_1})
  endforeach()
  # Enumeration constants and the typedef names of the remaining declarations.
  string(REGEX MATCHALL "\n  [A-Z][A-Z0-9_]* =" found "${text}")
  foreach(match IN LISTS found)
    string(REGEX MATCH "[A-Z][A-Z0-9_]*" name "${match}")
    list(APPEND declared_names ${name})
  endforeach()
endforeach()

file(READ ${DOCS} docs)
set(docs "\n${docs}\n")
set(problems "")
foreach(entry IN LISTS declared_kinds)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 kind)
  list(APPEND declared_names ${name})
  if(NOT docs MATCHES "[^A-Za-z0-9_]${name}[^A-Za-z0-9_]")
    string(APPEND problems "\n  ${kind} ${name}: declared, but not in ${DOCS}")
  endif()
endforeach()

set(sdk_name "nxl_[A-Z][A-Za-z0-9]*|cam(sim|ptpip|ptp|wia|usb)_[a-z0-9_]*[a-z0-9]")
string(APPEND sdk_name "|E_CAM_[A-Z0-9_]*[A-Z0-9]|CAM(PTPIP|PTP|WIA|USB)_E_[A-Z0-9_]*[A-Z0-9]")
string(APPEND sdk_name "|CAM_[A-Z0-9_]*[A-Z0-9]|Cam[A-Z][A-Za-z0-9]*|TagEntry[A-Za-z0-9]*")
string(APPEND sdk_name "|[A-Z][A-Za-z0-9]*Record")
# File names (camsim_server.h, and the anchors made of them) are not names of the API.
string(REGEX REPLACE "[A-Za-z0-9_]+(\\.h|h\\))" "" names_in_docs "${docs}")
string(REGEX MATCHALL "[^A-Za-z0-9_](${sdk_name})[^A-Za-z0-9_]" mentions "${names_in_docs}")
set(reported "")
foreach(mention IN LISTS mentions)
  string(REGEX MATCH "(${sdk_name})" name "${mention}")
  if(NOT name IN_LIST declared_names AND NOT name IN_LIST reported)
    list(APPEND reported ${name})
    string(APPEND problems "\n  ${name}: named in ${DOCS}, but no header declares it")
  endif()
endforeach()

list(LENGTH declared_kinds count)
if(problems)
  message(FATAL_ERROR "The API reference and the headers (${HEADERS}) differ:${problems}")
endif()
message(STATUS "${count} functions, records and result codes, each in ${DOCS}")
