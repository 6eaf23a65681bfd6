# Fails when a folder includes a header of a folder it may not use. The
# table is the one of "How the code is laid out" in the README: the
# terminal (console/) is used only by the screens (planner/, fileprompt/),
# the layers below them never reach up, and the two alarm programs share
# alarmfile/ alone. tests/ and bench/ may use every folder. A folder of
# code missing from the table stops the check, so that a new one is placed
# in the layers on purpose.
#
#   cmake -DROOT=<source tree> -P folderuses.cmake

cmake_minimum_required(VERSION 3.20)

if(NOT ROOT)
  message(FATAL_ERROR "folderuses.cmake: ROOT is not set")
endif()

# folder       the folders it may include besides itself
set(uses_base       "")
set(uses_console    base)
set(uses_calendar   base)
set(uses_store      calendar base)
set(uses_sync       store calendar base)
set(uses_alarmfile  base)
set(uses_fileprompt console base)
set(uses_planner    sync store calendar console fileprompt base)
set(uses_alarmset   alarmfile base)
set(uses_alarmwatch alarmfile base)
set(everything tests bench)

file(GLOB_RECURSE found RELATIVE ${ROOT} ${ROOT}/*.h ${ROOT}/*.cpp ${ROOT}/*.c)
set(faults "")
set(unknown "")
set(checked 0)
foreach(path IN LISTS found)
  string(REGEX MATCH "^[^/]+" top "${path}")
  # Build trees (they hold CMakeCache.txt) and hidden folders are not code.
  if(top STREQUAL path OR top MATCHES "^\\." OR EXISTS ${ROOT}/${top}/CMakeCache.txt
     OR path MATCHES "/CMakeFiles/")
    continue()
  endif()
  if(top IN_LIST everything)
    continue()
  endif()
  if(NOT DEFINED uses_${top})
    list(APPEND unknown ${top})
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  file(STRINGS ${ROOT}/${path} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*" "\\1" used "${line}")
    # A name that is no folder of the tree is a system header such as
    # "sys/types.h" in quotes; includecycles.cmake resolves names the same way.
    if(used STREQUAL top OR NOT IS_DIRECTORY ${ROOT}/${used})
      continue()
    endif()
    if(NOT used IN_LIST uses_${top})
      string(STRIP "${line}" line)
      list(APPEND faults "${path}: ${line}")
    endif()
  endforeach()
endforeach()

if(unknown)
  list(REMOVE_DUPLICATES unknown)
  list(JOIN unknown ", " text)
  message(FATAL_ERROR "folderuses.cmake: folders of code that the table does not place: ${text}")
endif()
if(checked EQUAL 0)
  message(FATAL_ERROR "folderuses.cmake: no source files under ${ROOT}")
endif()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Folders that include what they may not use:\n  ${text}")
endif()
message(STATUS "${checked} files, each including only the folders it may use")
