# For the Windows folder (and zip): kurvex_windows_text() puts a text file
# there with CR LF line ends, and the versions that THIRD-PARTY-NOTICES.txt
# names are found.
#
# kurvex_windows_text(<input> <output>): <input>, with @VAR@ replaced by the
# variable's value, as <output> in the build tree, every line ending in
# CR LF (values of more than one line too, which configure_file's
# NEWLINE_STYLE leaves alone). Written only when changed; a change of
# <input> configures again.
function(kurvex_windows_text input output)
  file(READ ${input} text)
  string(CONFIGURE "${text}" text @ONLY)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  set(old "")
  if(EXISTS ${output})
    file(READ ${output} old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${output} "${text}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input})
endfunction()

# The versions that THIRD-PARTY-NOTICES.txt names: the static libraries in
# the Windows programs are the compiler's (libstdc++, libgcc)
# and MinGW-w64's (its runtime, winpthreads). Sets
#   KURVEX_GCC_VERSION      GCC's release, as its source is named
#   KURVEX_MINGW_VERSION    MinGW-w64's release
#   KURVEX_TOOLCHAIN_ORIGIN the Debian packages the libraries came from, as
#                           lines of text, or nothing off Debian
# Debian's MinGW-w64 compiler gives only its major version (12-posix, and
# 12.0.0 in its macros), so there GCC's release is taken from the package
# that holds libgcc.a.
set(KURVEX_GCC_VERSION ${CMAKE_CXX_COMPILER_VERSION})
set(KURVEX_MINGW_VERSION "(version unknown)")
set(KURVEX_TOOLCHAIN_ORIGIN "")

find_file(KURVEX_MINGW_VERSION_HEADER _mingw_mac.h PATH_SUFFIXES include)
if(KURVEX_MINGW_VERSION_HEADER)
  file(STRINGS ${KURVEX_MINGW_VERSION_HEADER} version_lines
       REGEX "^#define __MINGW64_VERSION_(MAJOR|MINOR|BUGFIX) ")
  set(parts "")
  foreach(line IN LISTS version_lines)
    string(REGEX REPLACE ".* +([0-9]+)$" "\\1" part "${line}")
    list(APPEND parts ${part})
  endforeach()
  list(JOIN parts . KURVEX_MINGW_VERSION)
endif()

# The Debian package holding FILE, as a list: "<package> <version>", its
# source package, that one's version, its Built-Using field; or nothing.
function(kurvex_debian_package file out)
  set(${out} "" PARENT_SCOPE)
  find_program(KURVEX_DPKG_QUERY dpkg-query)
  if(NOT KURVEX_DPKG_QUERY OR NOT EXISTS "${file}")
    return()
  endif()
  execute_process(COMMAND ${KURVEX_DPKG_QUERY} -S "${file}"
                  OUTPUT_VARIABLE owner RESULT_VARIABLE status ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0 OR NOT owner MATCHES "^([^:, ]+)(:[^:]+)?: ")
    return()
  endif()
  execute_process(COMMAND ${KURVEX_DPKG_QUERY} -W
                  "-f=\${Package} \${Version};\${source:Package};\${source:Version};\${Built-Using}"
                  ${CMAKE_MATCH_1}
                  OUTPUT_VARIABLE fields RESULT_VARIABLE status ERROR_QUIET)
  if(status EQUAL 0)
    set(${out} "${fields}" PARENT_SCOPE)
  endif()
endfunction()

execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
                OUTPUT_VARIABLE gcc_library ERROR_QUIET
                OUTPUT_STRIP_TRAILING_WHITESPACE)
kurvex_debian_package("${gcc_library}" gcc_package)
kurvex_debian_package("${KURVEX_MINGW_VERSION_HEADER}" mingw_package)
if(gcc_package AND mingw_package)
  list(GET gcc_package 0 gcc_binary)
  list(GET gcc_package 1 gcc_source)
  list(GET gcc_package 3 gcc_built_using)
  list(GET mingw_package 0 mingw_binary)
  list(GET mingw_package 1 mingw_source)
  set(built_from "")
  if(gcc_built_using MATCHES "^(gcc-[0-9]+) \\(= (([0-9]+\\.[0-9]+\\.[0-9]+)[^)]*)\\)")
    set(KURVEX_GCC_VERSION ${CMAKE_MATCH_3})
    set(built_from ", built from ${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
  endif()
  set(KURVEX_TOOLCHAIN_ORIGIN
"

They come from these Debian packages:
  ${gcc_binary}
    (source package ${gcc_source}${built_from})
  ${mingw_binary} (source package ${mingw_source})")
endif()
