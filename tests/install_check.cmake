# Installs the build into a scratch prefix and checks what lands there:
# both programs, the ZEP link to zep, and the two manual pages.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}"
                        --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(path bin/kurvex bin/zep share/man/man1/kurvex.1 share/man/man1/zep.1)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
if(NOT IS_SYMLINK "${PREFIX}/bin/ZEP")
  message(FATAL_ERROR "bin/ZEP is not a link")
endif()
file(READ_SYMLINK "${PREFIX}/bin/ZEP" target)
if(NOT target STREQUAL "zep")
  message(FATAL_ERROR "bin/ZEP points to ${target}, not zep")
endif()
file(REMOVE_RECURSE "${PREFIX}")
