# Fails when a file of store/ includes a header of console/ or planner/:
# the store reads, checks and writes records and gives what happened to the
# planner, which shows it; nomemory is declared in base/.
#
#   cmake -DROOT=<source tree> -P storeincludes.cmake

cmake_minimum_required(VERSION 3.20)

if(NOT ROOT)
  message(FATAL_ERROR "storeincludes.cmake: ROOT is not set")
endif()

file(GLOB found RELATIVE ${ROOT} ${ROOT}/store/*.h ${ROOT}/store/*.cpp)
if(NOT found)
  message(FATAL_ERROR "storeincludes.cmake: no source files in ${ROOT}/store")
endif()
set(faults "")
foreach(path IN LISTS found)
  file(STRINGS ${ROOT}/${path} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"(console|planner)/")
  foreach(line IN LISTS includes)
    string(STRIP "${line}" line)
    list(APPEND faults "${path}: ${line}")
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "store/ includes what shows things to the user:\n  ${text}")
endif()
message(STATUS "store/: no include of console/ or planner/")
