# What the Debian package has beyond `cmake --install`: cpack runs this
# after it has installed into its staging folder and before it packs it
# (CPACK_PRE_BUILD_SCRIPTS), so that the install rules stay those of
# `cmake --install`.
#   - the manual pages compressed as Debian has them: gzip -9n (best
#     compression; no name and no time stamp, the same bytes every time),
#     and ZEP.1.gz a link to zep.1.gz beside the ZEP link;
#   - /usr/share/doc/kurvex/copyright in Debian's machine-readable format,
#     the licence's text taken from LICENSE;
#   - /usr/share/doc/kurvex/changelog.gz, packaging/changelog compressed
#     the same way; its first entry must be of the package's version.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

find_program(GZIP gzip REQUIRED)
set(man "${root}/share/man/man1")
foreach(page kurvex.1 zep.1)
  if(NOT EXISTS "${man}/${page}")
    message(FATAL_ERROR "not staged: ${man}/${page}")
  endif()
  execute_process(COMMAND "${GZIP}" -9nf "${man}/${page}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${page} failed: ${status}")
  endif()
endforeach()
file(CREATE_LINK zep.1.gz "${man}/ZEP.1.gz" SYMBOLIC)

set(doc "${root}/share/doc/kurvex")
file(STRINGS "${CPACK_KURVEX_CHANGELOG}" first LIMIT_COUNT 1)
if(NOT first MATCHES "^kurvex \\(${CPACK_PACKAGE_VERSION}\\) ")
  message(FATAL_ERROR "${CPACK_KURVEX_CHANGELOG} begins with \"${first}\", "
                      "not an entry of version ${CPACK_PACKAGE_VERSION}")
endif()
file(MAKE_DIRECTORY "${doc}")
execute_process(COMMAND "${GZIP}" -9n -c "${CPACK_KURVEX_CHANGELOG}"
                OUTPUT_FILE "${doc}/changelog.gz" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip changelog failed: ${status}")
endif()

# LICENSE: a title, a blank line, the copyright line, a blank line, then
# the licence's text. The copyright file takes the holder and year from the
# copyright line and the text as the body of its License field: each line
# after one blank, an empty line as " .".
file(STRINGS "${CPACK_KURVEX_LICENSE_FILE}" lines ENCODING UTF-8)
set(holder "")
set(body "")
foreach(line IN LISTS lines)
  if(holder STREQUAL "")
    if(line MATCHES "^Copyright \\(c\\) (.+)$")
      set(holder "${CMAKE_MATCH_1}")
    endif()
  elseif(line STREQUAL "")
    string(APPEND body " .\n")
  else()
    string(APPEND body " ${line}\n")
  endif()
endforeach()
if(holder STREQUAL "" OR body STREQUAL "")
  message(FATAL_ERROR "${CPACK_KURVEX_LICENSE_FILE}: no copyright line")
endif()
string(REGEX REPLACE "^ \\.\n" "" body "${body}")
file(WRITE "${doc}/copyright"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: kurvex
Comment: kurvex and zep have GCC's libstdc++ and libgcc linked in
 (-static-libstdc++ -static-libgcc). Both are under the GPL, version 3 or
 later, with the GCC Runtime Library Exception, version 3.1, which sets no
 condition on programs compiled by GCC; Debian's copyright file of GCC
 (/usr/share/doc/libstdc++6/copyright) has their notices.

Files: *
Copyright: ${holder}
License: Expat
${body}

Files: usr/bin/kurvex
Copyright: ${CPACK_KURVEX_GLIBC_COPYRIGHT_YEARS} Free Software Foundation, Inc.
 1993 Sun Microsystems, Inc.
License: LGPL-2.1+
 kurvex has glibc ${CPACK_KURVEX_GLIBC_VERSION}'s double functions linked in (sin, cos,
 tan, asin, acos, atan, exp, log, pow and their tables, from the IBM
 Accurate Mathematical Library and Arm's optimized routines as contributed
 to glibc), built from Debian's glibc-source. They are free software; you can
 redistribute them and/or modify them under the terms of the GNU Lesser
 General Public License as published by the Free Software Foundation;
 either version 2.1 of the License, or (at your option) any later version.
 On Debian systems the full text of the LGPL 2.1 is in
 /usr/share/common-licenses/LGPL-2.1. To build kurvex with changed
 functions, see README.md, section Licence, of kurvex's source.
 .
 sinh, cosh, tanh, expm1 and log10 are Sun Microsystems' code (fdlibm),
 under this notice:
 .
 Developed at SunPro, a Sun Microsystems, Inc. business.
 Permission to use, copy, modify, and distribute this
 software is freely granted, provided that this notice
 is preserved.")
