# The elementary functions: glibc 2.36's double implementations, built from
# the sources of Debian's glibc-source package into the static library
# kurvex_glibc_math, with the same flags for every target. See
# platform/glibc_math/README.md, docs/maintainers.md ("The glibc sources")
# and the manual page kurvex(1), section PROCESSORS.
#
# The sources are taken out of the package's tarball at configure time, and
# each file is checked against the digest of the file whose results the
# tests pin: another version of one of them could change a last bit.

set(KURVEX_GLIBC_SOURCE "/usr/src/glibc/glibc-2.36.tar.xz" CACHE FILEPATH
  "glibc's source tarball, from Debian's glibc-source package")
if(NOT EXISTS "${KURVEX_GLIBC_SOURCE}")
  message(FATAL_ERROR
    "${KURVEX_GLIBC_SOURCE} is missing: kurvex's elementary functions are "
    "built from glibc's sources. Install them with "
    "'apt-get install glibc-source' (or set KURVEX_GLIBC_SOURCE).")
endif()

# Off: build from sources changed on purpose (the LGPL lets whoever has
# kurvex build it with changed functions); the tests then show what changed.
option(KURVEX_GLIBC_SOURCE_CHECK
  "Check glibc's source files against the digests of the verified ones" ON)

# Each file with its SHA-256, as in glibc-source 2.36-9+deb12u15.
set(glibc_math_files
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
set(glibc_math_root glibc-2.36/sysdeps/ieee754/dbl-64)
set(glibc_math_dir "${CMAKE_BINARY_DIR}/glibc_math_sources")

set(glibc_math_names "")
set(glibc_math_patterns "")
list(LENGTH glibc_math_files pair_count)
math(EXPR last_pair "${pair_count} / 2 - 1")
foreach(i RANGE ${last_pair})
  math(EXPR name_index "${i} * 2")
  list(GET glibc_math_files ${name_index} name)
  list(APPEND glibc_math_names ${name})
  list(APPEND glibc_math_patterns ${glibc_math_root}/${name})
endforeach()

if(NOT EXISTS "${glibc_math_dir}/${glibc_math_root}/s_sin.c")
  file(ARCHIVE_EXTRACT INPUT "${KURVEX_GLIBC_SOURCE}"
       DESTINATION "${glibc_math_dir}" PATTERNS ${glibc_math_patterns})
endif()
foreach(i RANGE ${last_pair})
  math(EXPR name_index "${i} * 2")
  math(EXPR digest_index "${i} * 2 + 1")
  list(GET glibc_math_files ${name_index} name)
  list(GET glibc_math_files ${digest_index} expected)
  set(path "${glibc_math_dir}/${glibc_math_root}/${name}")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "${name} is not in ${KURVEX_GLIBC_SOURCE}")
  endif()
  file(SHA256 "${path}" actual)
  if(KURVEX_GLIBC_SOURCE_CHECK AND NOT actual STREQUAL expected)
    message(FATAL_ERROR
      "${KURVEX_GLIBC_SOURCE}: ${name} is not the file kurvex's results were "
      "checked with (SHA-256 ${actual}, expected ${expected}); "
      "-DKURVEX_GLIBC_SOURCE_CHECK=OFF builds from it all the same")
  endif()
endforeach()

set(glibc_math_sources "")
foreach(name IN LISTS glibc_math_names)
  if(name MATCHES "\\.c$")
    list(APPEND glibc_math_sources "${glibc_math_dir}/${glibc_math_root}/${name}")
  endif()
endforeach()

enable_language(C)
set(CMAKE_C_FLAGS_RELEASE "-O2")
add_library(kurvex_glibc_math STATIC ${glibc_math_sources})
target_include_directories(kurvex_glibc_math PRIVATE
  ${PROJECT_SOURCE_DIR}/platform/glibc_math
  "${glibc_math_dir}/${glibc_math_root}")
# The same operations on every target: no fused multiply-add, neither the
# compiler's contractions nor the sources' explicit ones (glibc takes those
# where the compiler says fma is fast, as it does for aarch64); the
# rounding mode may change at run time as far as the compiler knows, so
# nothing is folded in a mode of its own; and no warnings for code that is
# not ours. The project's own flags (and a sanitizer tree's) stay out: this
# is the C library's code, built as it is built for the C library.
target_compile_options(kurvex_glibc_math PRIVATE
  -std=gnu11 -O2 -ffp-contract=off -U__FP_FAST_FMA -frounding-math
  -w
  -include ${PROJECT_SOURCE_DIR}/platform/glibc_math/names.h)
