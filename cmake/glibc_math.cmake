# The elementary functions: glibc's own double implementations, built from
# the sources of Debian's glibc-source package into the static library
# kurvex_glibc_math, with the same flags for every target. See
# platform/glibc_math/README.md, docs/maintainers.md ("The glibc sources")
# and the manual page kurvex(1), section PROCESSORS.
#
# The source is a tarball of glibc's sources: KURVEX_GLIBC_SOURCE, or the
# newest glibc-<version>.tar.xz where the system keeps them. The files
# below are taken out of it at configure time, again whenever its path or
# its contents change, and the tarball is a dependency of the configure
# step, so that a build tree never keeps building from a source it no
# longer names. A source is accepted when its functions give the bits that
# kurvex's results are checked with (tests/elementary_bits.h): at once when
# every file is that of a release whose bits were verified (the digests
# below), otherwise by building the functions from it and comparing their
# results' digests with the pinned ones.

# The project's folder (this file is also included by tests/glibc_source,
# the project of the functions alone that tests/glibc_source_check.cmake
# configures).
get_filename_component(glibc_kurvex_dir "${CMAKE_CURRENT_LIST_DIR}" DIRECTORY)

set(KURVEX_GLIBC_SOURCE "" CACHE FILEPATH
  "glibc's source tarball (empty: the newest glibc-<version>.tar.xz in KURVEX_GLIBC_SOURCE_FOLDER)")
set(KURVEX_GLIBC_SOURCE_FOLDER "/usr/src/glibc" CACHE PATH
  "Where the system keeps glibc's source tarballs (Debian's glibc-source)")
mark_as_advanced(KURVEX_GLIBC_SOURCE_FOLDER)
# Off: build from sources changed on purpose (the LGPL lets whoever has
# kurvex build it with changed functions); the tests then show what changed.
option(KURVEX_GLIBC_SOURCE_CHECK
  "Refuse a glibc source whose functions do not give the bits kurvex's results were checked with" ON)

# The files kurvex builds from, each with its SHA-256 in the releases whose
# sources were verified: the whole suite passes with each, and their
# functions give the pinned bits. Between 2.36 and 2.41 the numeric code
# is the same: the files differ in copyright years and comments, glibc's
# SECTION macros, helpers and exp10's table that these functions do not
# use, and asin and acos of |x| > 1, whose NaN is now (x - x) / (x - x)
# in place of infinity / infinity (the same quiet NaN and the same
# invalid-operation flag; kurvex reports those arguments itself and never
# calls them there).
#
# Debian's glibc-source 2.36-9+deb12u15 (Debian 12):
set(glibc_verified_2.36
  asincos.tbl 57dab0cf17f9387e9ea2f0c27a2bd682346921ff270114cf9eb8f7605fd60150
  atnat.h 8eb209c977155f1f8d4799f65b179ff6be6276e030a140851cbe456b0f1b6465
  branred.c 9d6ffd558a1155a5a42917ae0398c00a80482fbcbc752005fdb79761bf09cacc
  branred.h aecb3c4102bbe2d41b31f77dfd7ffbb6f7af41e5747964d7018ffc4d27a23975
  dla.h 59719bac1e77b95cbc64dc6f9999d8d79b31d2b45018eb1f0c6638600587c33d
  e_asin.c 64e5fc7a20a3603bc6e472360cd6f2ceb5dc137e84a98ec9531f930d34858f4e
  e_cosh.c efe0b9730d26a9f9f59a55d08579381baab0315b5fb4c197c3c9280b7bf1a63d
  e_exp.c 804c4899d9bfb8c153a13368376cabbff493d28ef4916689d5c4a65de39f56b8
  e_exp_data.c b66a754f50e1bd6cd628561e8c7924e15ababba07ffe4a6a3e6c2459c8bd2c49
  e_log.c d9fae4150d9a19e218ea2d3550d563f07454f4ca285a7c3009f12dd5013ac33d
  e_log10.c 55570c500ba623957f0d59f007e0b4a9c9ec54c95eb9282da1a6dbea24e1f913
  e_log_data.c a98e712fe4920b62b59fbb5fa6d605b750a88cdc51481a2e8d4c7e14e4b9444c
  e_pow.c c261607b392a582a6a13e73017ff12f4e55a131d96124d4a1b52bb5464a15e35
  e_pow_log_data.c 5884142b12a6420696af4e4f148066d4b77df486a5d65b352c4e9aa770e2af19
  e_sinh.c fdb510307b8314da1db72362c774f38005e8886d892882bac16a09fb901805a8
  math_config.h 96dee35da124cf1a0c282f2c33cd0cffae605006b52145d8c8be6a867b3fddf1
  math_err.c 103443b02479ea1a34dd2b9d8763581496ae9fe366428f5f068066b938cad2b4
  mydefs.h 41a661cdcb78709a3f3ca149b7a66ddccec62fffd4131ca727a959207e9c8891
  powtwo.tbl ba1947eda7e46bbb7e028358df45a97673851fef5af6dae785a1f12d27289453
  root.tbl 4871d910120aa2fe88668968b28fcd2ffd9bb373e5a56c410eca87106f176a57
  s_atan.c 1939781b5f53b24de7887750b1e3fc2c6ae98bf4a65c69f65cae2bc4db773632
  s_expm1.c 0f9727ee036f4b9acf59e264283ccbe1ef9adf3597bd38f07360a81ab84ddf92
  s_sin.c 9aa66cb2c44f976d41c3b14e6daa9708066a6d341fca6d1842b959e4f127905f
  s_tan.c c860dc13c15147edc98356175e1d9c12a8e3a5fc1b2a8afa70c46a063910a10b
  s_tanh.c 629230453e87b1e325e493ac01bd859cc39042b97d96b4f0a4832e8214acedf9
  sincostab.c 1da08546d74c8efd2524c39bd57d26d81fcb7c8f8a920b61ad116fa41bfde218
  uasncs.h 958f16627dc4af37dc280af16b1bf2add6b92e98afaa620ea5a23b332750d1af
  uatan.tbl 0fae03e2d6171ec103984028676eb0335cd6cbda00a2d6613d4b212267e57dc6
  usncs.h c78fb520931e863618a60dc28206d5393f884ede9cbaffa3758b8dbc11553ee3
  utan.h 949e53e47e96be9bc0e467b9d243e487d2aa1b5b3ad120aab37607b30308cabe
  utan.tbl 299047629c20814cdb467609f0d62a1b494aca52b2ec0768ca673028b7efb3e3
)
# Debian's glibc-source 2.41-12+deb13u4 (Debian 13):
set(glibc_verified_2.41
  asincos.tbl 01df10aedb85bad8893013334482af56fe1fd49568fd3bcfcb1376de816afe00
  atnat.h a4c3b10f0b81fbf902f636801f871b53763c5f3b0e5df6c68334dd3197c162de
  branred.c abe9b649473a18b7850953cefd8d297f5855ddfd2c70de2e706f2dd851db06d3
  branred.h 42543afddec21df6c096b8a5e83521e871a52afe92492cf6b12d953172028c31
  dla.h f06aa3a847e7fdbb1e9f0969a8a3d32ce8cb33165612e8434aadb1f3ee3a9f6e
  e_asin.c 1e948d2d5a092b2c7b72cc764b5caf41f5e650aa8d3a9e312d7d6bc0cf074142
  e_cosh.c efe0b9730d26a9f9f59a55d08579381baab0315b5fb4c197c3c9280b7bf1a63d
  e_exp.c 78759fb03dc431d693596a8f008d0ed575105a3ddfc748bc58c1870bbe249a9f
  e_exp_data.c 44dbb89e237e06631eb3307401149731604a5b58e8769c18dcb7c34c091bda9e
  e_log.c a648fbdb78c26536139ec7b820eff4f90eefec9d5bb1341ab63ffa114db0b57b
  e_log10.c 55570c500ba623957f0d59f007e0b4a9c9ec54c95eb9282da1a6dbea24e1f913
  e_log_data.c 889237e40e72fa7cee7244bb0bc00c7e73540a5590e6963b83ad53af0d68e61b
  e_pow.c 1a1051692682d6fe790dc6cdf885fb7b79d60fcf9b3a61314439a2d9f5593ef7
  e_pow_log_data.c 9c24fbdcfab9145aa58ff6219bca846d63f3a128a4091af90a39a5bd7869a309
  e_sinh.c 8bea93bfdfb39466452986d013b13df47e12bb748165fbd0575b5c90952e12d5
  math_config.h b165f4e748dc7237a007304658daf56fd721ab52d1e90de541eefb0f4c21dadc
  math_err.c 77545af3d934a53c3e23d67beaf0e511da329150fdd1b7f37655f898077e854c
  mydefs.h 7d8a1e3c8a0769ca4e778704fc32f0517207ec7ce79cc494217927933fdef9c5
  powtwo.tbl 40011ed53e8d8fa3fdb7a1c978137279967db17f4d525f5ac634ca39fc734745
  root.tbl 692efe16875e14fb7921ac5bdc68e1850f6f45cec42e223dc22b714ff7a4f746
  s_atan.c 786f7cf3abc44135498c253da678569247f40a13e7158886b9ad065185e7ca5f
  s_expm1.c 0f9727ee036f4b9acf59e264283ccbe1ef9adf3597bd38f07360a81ab84ddf92
  s_sin.c e708cfa50715bab9d4a1039d989dfe1da47b73686a9153e00e2ff54e44a9b1b6
  s_tan.c feadbbc7f76d53e935269b1835af185a2039fd57e526adebbc5390305b3448ce
  s_tanh.c 85fe1bafcac3af3f7a732eb749b974e3c617d91089c45e48cdcf68e43040e0fb
  sincostab.c 73ab4918bf0dde69e40404db94b7c1fc85d78622c3eca7898f79c422fced1b1e
  uasncs.h 04f2311e73cd14693ad1d68e10adf72c42da693d2a53d1d90c4ee5375fd41bbb
  uatan.tbl dcc2d24c0e5c83de489cae4143e4753f73702b04ed905b183c0da493647bf4ab
  usncs.h 9ced656e8cb40c0a6f2355ada477f895b441c4d440f11873a97f4589bdab3e96
  utan.h 3f3e6122cacca3f8958fa427f4392fdc8dde365f5dcc53d261b270ea0c419a51
  utan.tbl 64093e40acd7896f7ea27fd1c7472daa3d0dc0531024f1e651dcbebbb2f0d1aa
)
set(glibc_verified_releases 2.36 2.41)

set(glibc_math_names "")
list(LENGTH glibc_verified_2.36 pair_count)
math(EXPR last_pair "${pair_count} / 2 - 1")
foreach(i RANGE ${last_pair})
  math(EXPR name_index "${i} * 2")
  list(GET glibc_verified_2.36 ${name_index} name)
  list(APPEND glibc_math_names ${name})
endforeach()

# --- which source
if(KURVEX_GLIBC_SOURCE)
  set(glibc_source "${KURVEX_GLIBC_SOURCE}")
  if(NOT EXISTS "${glibc_source}")
    message(FATAL_ERROR "${glibc_source} is missing (KURVEX_GLIBC_SOURCE): "
      "kurvex's elementary functions are built from glibc's sources.")
  endif()
else()
  # The newest release there; a tarball put there or taken away configures
  # the tree again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${KURVEX_GLIBC_SOURCE_FOLDER}")
  file(GLOB glibc_candidates "${KURVEX_GLIBC_SOURCE_FOLDER}/glibc-*.tar.xz")
  set(glibc_source "")
  set(glibc_source_version "")
  foreach(candidate IN LISTS glibc_candidates)
    get_filename_component(candidate_name "${candidate}" NAME)
    if(candidate_name MATCHES "^glibc-([0-9]+(\\.[0-9]+)+)\\.tar\\.xz$")
      if(glibc_source STREQUAL "" OR
         CMAKE_MATCH_1 VERSION_GREATER glibc_source_version)
        set(glibc_source "${candidate}")
        set(glibc_source_version "${CMAKE_MATCH_1}")
      endif()
    endif()
  endforeach()
  if(glibc_source STREQUAL "")
    message(FATAL_ERROR
      "No glibc-<version>.tar.xz in ${KURVEX_GLIBC_SOURCE_FOLDER}: kurvex's "
      "elementary functions are built from glibc's sources. Install them "
      "with 'apt-get install glibc-source' (or name a tarball with "
      "-DKURVEX_GLIBC_SOURCE=<file>).")
  endif()
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${glibc_source}")
file(SHA256 "${glibc_source}" glibc_source_digest)

# --- its files, taken out again whenever the tarball's path or contents
# change. The folder at the top of the tarball is whatever it is.
set(glibc_math_dir "${CMAKE_BINARY_DIR}/glibc_math_sources")
set(glibc_math_stamp "${glibc_math_dir}/taken-from.txt")
set(glibc_math_stamp_text "${glibc_source}\n${glibc_source_digest}\n")
set(glibc_math_stamped "")
if(EXISTS "${glibc_math_stamp}")
  file(READ "${glibc_math_stamp}" glibc_math_stamped)
endif()
if(NOT glibc_math_stamped STREQUAL glibc_math_stamp_text)
  file(REMOVE_RECURSE "${glibc_math_dir}")
  list(TRANSFORM glibc_math_names PREPEND "*/sysdeps/ieee754/dbl-64/"
       OUTPUT_VARIABLE glibc_math_patterns)
  file(ARCHIVE_EXTRACT INPUT "${glibc_source}" DESTINATION "${glibc_math_dir}"
       PATTERNS ${glibc_math_patterns})
  file(WRITE "${glibc_math_stamp}" "${glibc_math_stamp_text}")
endif()
file(GLOB glibc_math_roots LIST_DIRECTORIES true
     "${glibc_math_dir}/*/sysdeps/ieee754/dbl-64")
list(LENGTH glibc_math_roots root_count)
if(NOT root_count EQUAL 1)
  message(FATAL_ERROR "${glibc_source} does not hold one folder "
    "sysdeps/ieee754/dbl-64 under its top folder: not glibc's sources?")
endif()
set(glibc_math_root "${glibc_math_roots}")

# The release and the copyright years that the packages' notices name:
# from the tarball's top folder or its name (glibc-<version>), and from
# s_sin.c's copyright line.
get_filename_component(glibc_top "${glibc_math_root}/../../.." ABSOLUTE)
get_filename_component(glibc_top "${glibc_top}" NAME)
get_filename_component(KURVEX_GLIBC_TARBALL "${glibc_source}" NAME)
set(KURVEX_GLIBC_VERSION "(of unknown version)")
if(glibc_top MATCHES "^glibc-([0-9]+(\\.[0-9]+)+)$" OR
   KURVEX_GLIBC_TARBALL MATCHES "^glibc-([0-9]+(\\.[0-9]+)+)\\.tar\\.")
  set(KURVEX_GLIBC_VERSION "${CMAKE_MATCH_1}")
endif()
set(KURVEX_GLIBC_COPYRIGHT_YEARS "2001-2022")
if(EXISTS "${glibc_math_root}/s_sin.c")
  file(STRINGS "${glibc_math_root}/s_sin.c" copyright_line
       REGEX "Copyright \\(C\\) [0-9-]+ Free Software Foundation" LIMIT_COUNT 1)
  if(copyright_line MATCHES "Copyright \\(C\\) ([0-9-]+) Free")
    set(KURVEX_GLIBC_COPYRIGHT_YEARS "${CMAKE_MATCH_1}")
  endif()
endif()

set(glibc_math_digests "")
foreach(name IN LISTS glibc_math_names)
  if(NOT EXISTS "${glibc_math_root}/${name}")
    message(FATAL_ERROR "${glibc_source}: ${name} is not in it (sysdeps/ieee754/dbl-64)")
  endif()
  file(SHA256 "${glibc_math_root}/${name}" digest)
  list(APPEND glibc_math_digests ${name} ${digest})
endforeach()

set(glibc_math_sources "")
foreach(name IN LISTS glibc_math_names)
  if(name MATCHES "\\.c$")
    list(APPEND glibc_math_sources "${glibc_math_root}/${name}")
  endif()
endforeach()

# The same operations on every target: no fused multiply-add, neither the
# compiler's contractions nor the sources' explicit ones (glibc takes those
# where the compiler says fma is fast, as it does for aarch64); the
# rounding mode may change at run time as far as the compiler knows, so
# nothing is folded in a mode of its own; and no warnings for code that is
# not ours. The project's own flags (and a sanitizer tree's) stay out: this
# is the C library's code, built as it is built for the C library.
set(glibc_math_options
  -std=gnu11 -O2 -ffp-contract=off -U__FP_FAST_FMA -frounding-math
  -w
  -include ${glibc_kurvex_dir}/platform/glibc_math/names.h)

enable_language(C)

# --- the check
if(NOT KURVEX_GLIBC_SOURCE_CHECK)
  message(STATUS "glibc source ${glibc_source}: not checked "
          "(KURVEX_GLIBC_SOURCE_CHECK is off)")
else()
  # The verified release whose files these all are, if any; else the one
  # with the fewest files differing, to name them.
  set(glibc_release "")
  set(glibc_nearest "")
  set(glibc_nearest_differing "")
  foreach(release IN LISTS glibc_verified_releases)
    set(differing "")
    foreach(i RANGE ${last_pair})
      math(EXPR name_index "${i} * 2")
      math(EXPR digest_index "${i} * 2 + 1")
      list(GET glibc_verified_${release} ${name_index} name)
      list(GET glibc_verified_${release} ${digest_index} expected)
      list(GET glibc_math_digests ${digest_index} actual)
      if(NOT actual STREQUAL expected)
        list(APPEND differing ${name})
      endif()
    endforeach()
    list(LENGTH differing differing_count)
    if(differing_count EQUAL 0)
      set(glibc_release ${release})
      break()
    endif()
    list(LENGTH glibc_nearest_differing nearest_count)
    if(glibc_nearest STREQUAL "" OR differing_count LESS nearest_count)
      set(glibc_nearest ${release})
      set(glibc_nearest_differing "${differing}")
    endif()
  endforeach()
  if(glibc_release)
    message(STATUS "glibc source ${glibc_source}: the files of glibc "
            "${glibc_release}, whose functions give kurvex's bits")
  elseif(KURVEX_GLIBC_BITS_CHECKED STREQUAL glibc_source_digest)
    message(STATUS "glibc source ${glibc_source}: its functions give "
            "kurvex's bits (checked before)")
  else()
    list(JOIN glibc_nearest_differing ", " differing_text)
    string(CONCAT glibc_differs_text "its files that differ from glibc "
           "${glibc_nearest}'s verified ones: ${differing_text}")
    string(CONCAT glibc_override_text "-DKURVEX_GLIBC_SOURCE_CHECK=OFF builds "
           "from it all the same (the tests then show what changed)")
    if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
      message(FATAL_ERROR "${glibc_source}: ${glibc_differs_text}; its "
        "functions' bits cannot be checked in a cross build without an "
        "emulator: configure a native tree with it to check them. "
        ${glibc_override_text})
    endif()
    message(STATUS "glibc source ${glibc_source}: ${glibc_differs_text}; "
            "building its functions to compare their bits")
    set(check_dir "${CMAKE_BINARY_DIR}/glibc_bits_check")
    file(REMOVE_RECURSE "${check_dir}")
    set(check_libraries "")
    if(NOT WIN32)
      set(check_libraries m)
    endif()
    try_run(check_run check_compiled "${check_dir}"
      SOURCES ${glibc_kurvex_dir}/tests/elementary_bits_check.c
              ${glibc_math_sources}
      COMPILE_DEFINITIONS ${glibc_math_options}
      CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${glibc_kurvex_dir}/platform/glibc_math;${glibc_math_root};${glibc_kurvex_dir}"
      LINK_LIBRARIES ${check_libraries}
      COMPILE_OUTPUT_VARIABLE check_compile_output
      RUN_OUTPUT_VARIABLE check_output)
    if(NOT check_compiled)
      # The compiler's and the linker's errors, without the build's own
      # lines.
      string(REGEX MATCHALL "[^\n]*(error|undefined)[^\n]*" check_errors
             "${check_compile_output}")
      list(JOIN check_errors "\n" check_errors)
      message(FATAL_ERROR "${glibc_source}: ${glibc_differs_text}; its "
        "functions could not be built to check their bits:\n"
        "${check_errors}\n" ${glibc_override_text})
    endif()
    # Each line: <function> <digest> <pinned digest>.
    set(wrong_functions "")
    string(REGEX MATCHALL "[a-z0-9]+ 0x[0-9A-F]+ 0x[0-9A-F]+" check_lines
           "${check_output}")
    foreach(line IN LISTS check_lines)
      string(REPLACE " " ";" fields "${line}")
      list(GET fields 0 function)
      list(GET fields 1 digest)
      list(GET fields 2 pinned)
      if(NOT digest STREQUAL pinned)
        list(APPEND wrong_functions "${function} (digest ${digest}, not ${pinned})")
      endif()
    endforeach()
    list(LENGTH check_lines line_count)
    if(check_run STREQUAL "0" AND line_count EQUAL 13 AND wrong_functions STREQUAL "")
      set(KURVEX_GLIBC_BITS_CHECKED "${glibc_source_digest}" CACHE INTERNAL
          "The tarball whose functions were found to give kurvex's bits")
      message(STATUS "glibc source ${glibc_source}: its functions give "
              "kurvex's bits")
    elseif(wrong_functions STREQUAL "")
      message(FATAL_ERROR "${glibc_source}: ${glibc_differs_text}; the check "
        "of its functions' bits did not run to its end (${check_run}):\n"
        "${check_output}\n" ${glibc_override_text})
    else()
      list(JOIN wrong_functions ", " wrong_text)
      message(FATAL_ERROR "${glibc_source}: its functions do not give the bits "
        "kurvex's results were checked with: ${wrong_text}; "
        "${glibc_differs_text}. " ${glibc_override_text})
    endif()
  endif()
endif()

set(CMAKE_C_FLAGS_RELEASE "-O2")
add_library(kurvex_glibc_math STATIC ${glibc_math_sources})
target_include_directories(kurvex_glibc_math PRIVATE
  ${glibc_kurvex_dir}/platform/glibc_math "${glibc_math_root}")
target_compile_options(kurvex_glibc_math PRIVATE ${glibc_math_options})
