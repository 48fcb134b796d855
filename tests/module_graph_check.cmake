# Keeps the module graph one-way: reads every `#include "..."` line of each
# module's sources and fails on an include of a module the rules below do
# not allow. Run as
#   cmake -DSOURCE_DIR=<project> -P module_graph_check.cmake
#
# platform/ stands alone; messages/ and arith/ build on platform/ only;
# expr/ builds on messages/, arith/ and platform/; viewer/ never reaches
# into the tabulator (driver/, expr/); driver/ may use every module but
# viewer/. A module may always include its own files
# (its subfolders count as the module).
cmake_minimum_required(VERSION 3.25)

set(ONLY_platform platform)
set(ONLY_messages messages platform)
set(ONLY_arith arith platform)
set(ONLY_expr expr messages arith platform)
set(NEVER_viewer driver expr)
set(NEVER_driver viewer)
set(MODULES platform messages arith expr viewer driver)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "module_graph_check: SOURCE_DIR not given")
endif()

set(violations "")
foreach(module IN LISTS MODULES)
  file(GLOB_RECURSE sources LIST_DIRECTORIES false
    "${SOURCE_DIR}/${module}/*.cc" "${SOURCE_DIR}/${module}/*.h"
    "${SOURCE_DIR}/${module}/*.inc")
  if(NOT sources)
    # A module that moved would otherwise pass unchecked.
    string(APPEND violations "\n  ${module}/: no sources found")
  endif()
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes
      REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*\"")
    file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1"
        target "${line}")
      # "../driver/driver.h" names driver/ as much as "driver/driver.h";
      # a name without a folder is a file of the module's own folder.
      string(REGEX REPLACE "^(\\./|\\.\\./)+" "" target "${target}")
      if(NOT target MATCHES "/")
        continue()
      endif()
      string(REGEX REPLACE "/.*$" "" folder "${target}")
      if(folder STREQUAL module)
        continue()
      endif()
      set(allowed TRUE)
      if(DEFINED ONLY_${module})
        if(NOT folder IN_LIST ONLY_${module})
          set(allowed FALSE)
        endif()
      elseif(folder IN_LIST NEVER_${module})
        set(allowed FALSE)
      endif()
      if(NOT allowed)
        string(APPEND violations
          "\n  ${shown}: #include \"${target}\" (${module}/ must not use ${folder}/)")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "module graph broken:${violations}")
endif()
message(STATUS "module graph: every include allowed")
