# How the build takes glibc's sources (cmake/glibc_math.cmake), in a
# project of the elementary functions alone (tests/glibc_source), with
# tarballs made here from the files of the tree's own source (FILES, its
# sysdeps/ieee754/dbl-64):
# - the newest glibc-<version>.tar.xz of the folder is taken, versions
#   compared as numbers, whatever the folder at its top is called;
# - a source whose files differ from every verified release but whose
#   functions give the pinned bits is accepted after building them;
# - one whose functions give other bits is refused, naming the functions
#   and the files, unless KURVEX_GLIBC_SOURCE_CHECK is off;
# - in a tree already built, a tarball changed at the same path, or a newer
#   one put in the folder, configures the tree again at the next build,
#   which then builds from its files.
# Run by CTest with -DFILES=... -DWORK=<scratch folder> -DGENERATOR=...
cmake_minimum_required(VERSION 3.25)
get_filename_component(project_dir "${CMAKE_CURRENT_LIST_DIR}/glibc_source"
                       ABSOLUTE)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# A tarball of FILES under the top folder TOP, with CHANGE applied:
# "comment" adds a comment to s_tan.c, "exp" changes a coefficient of exp's
# polynomial in its last bits.
function(make_tarball tarball top change)
  set(stage "${WORK}/stage")
  file(REMOVE_RECURSE "${stage}")
  set(dir "${stage}/${top}/sysdeps/ieee754/dbl-64")
  file(MAKE_DIRECTORY "${dir}")
  file(GLOB files "${FILES}/*")
  file(COPY ${files} DESTINATION "${dir}")
  if(change STREQUAL "comment")
    file(APPEND "${dir}/s_tan.c" "/* A comment of a changed source.  */\n")
  elseif(change STREQUAL "exp")
    file(READ "${dir}/e_exp_data.c" text)
    string(FIND "${text}" "0x1.ffffffffffdbdp-2" at)
    if(at LESS 0)
      message(FATAL_ERROR "e_exp_data.c without the coefficient to change")
    endif()
    string(REPLACE "0x1.ffffffffffdbdp-2" "0x1.ffffffffffdb0p-2" text "${text}")
    file(WRITE "${dir}/e_exp_data.c" "${text}")
  endif()
  get_filename_component(folder "${tarball}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar cJf "${tarball}" "${top}"
                  WORKING_DIRECTORY "${stage}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot make ${tarball}")
  endif()
endfunction()

# Configures TREE with the arguments after it; OUTCOME "ok" or "fails".
# The output goes into <tree>.out.
function(configure tree outcome)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -G "${GENERATOR}" -S "${project_dir}" -B "${tree}"
            ${ARGN}
    OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE failed)
  file(WRITE "${tree}.out" "${out}")
  if(outcome STREQUAL "ok" AND failed)
    message(FATAL_ERROR "configuring ${tree} ${ARGN} failed:\n${out}")
  elseif(outcome STREQUAL "fails" AND NOT failed)
    message(FATAL_ERROR "configuring ${tree} ${ARGN} succeeded:\n${out}")
  endif()
endfunction()

# Builds TREE; OUTCOME "ok" or "fails"; the output into <tree>.out.
function(build tree outcome)
  execute_process(COMMAND ${CMAKE_COMMAND} --build "${tree}"
                  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE failed)
  file(WRITE "${tree}.out" "${out}")
  if(outcome STREQUAL "ok" AND failed)
    message(FATAL_ERROR "building ${tree} failed:\n${out}")
  elseif(outcome STREQUAL "fails" AND NOT failed)
    message(FATAL_ERROR "building ${tree} succeeded:\n${out}")
  endif()
endfunction()

function(expect_output tree text)
  file(READ "${tree}.out" out)
  string(REGEX REPLACE "[ \n]+" " " out "${out}")
  string(FIND "${out}" "${text}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${tree}: \"${text}\" not in:\n${out}")
  endif()
endfunction()

# The tarball a tree's files were last taken from, and whether its s_tan.c
# has the changed source's comment.
function(expect_taken tree tarball comment)
  file(STRINGS "${tree}/glibc_math_sources/taken-from.txt" stamp LIMIT_COUNT 1)
  if(NOT stamp STREQUAL tarball)
    message(FATAL_ERROR "${tree}: files taken from ${stamp}, not ${tarball}")
  endif()
  file(GLOB s_tan "${tree}/glibc_math_sources/*/sysdeps/ieee754/dbl-64/s_tan.c")
  file(READ "${s_tan}" text)
  string(FIND "${text}" "A comment of a changed source" at)
  if(comment AND at LESS 0)
    message(FATAL_ERROR "${tree}: ${s_tan} is not the changed source's")
  elseif(NOT comment AND NOT at LESS 0)
    message(FATAL_ERROR "${tree}: ${s_tan} is still the changed source's")
  endif()
endfunction()

# The newest release of the folder, 2.41 before 2.36 and 2.9; the others
# would be refused.
set(folder "${WORK}/src-glibc")
make_tarball("${folder}/glibc-2.41.tar.xz" "glibc-2.41" "")
make_tarball("${folder}/glibc-2.36.tar.xz" "glibc-2.36" "exp")
make_tarball("${folder}/glibc-2.9.tar.xz" "glibc-2.9" "exp")
configure("${WORK}/newest" ok -DKURVEX_GLIBC_SOURCE_FOLDER=${folder})
expect_taken("${WORK}/newest" "${folder}/glibc-2.41.tar.xz" FALSE)
build("${WORK}/newest" ok)
# A newer one put there is taken at the next build.
make_tarball("${folder}/glibc-2.100.tar.xz" "glibc-2.100" "comment")
build("${WORK}/newest" ok)
expect_output("${WORK}/newest" "glibc-2.100.tar.xz: its files that differ from glibc")
expect_taken("${WORK}/newest" "${folder}/glibc-2.100.tar.xz" TRUE)

# Nothing in the folder.
file(MAKE_DIRECTORY "${WORK}/empty")
configure("${WORK}/none" fails -DKURVEX_GLIBC_SOURCE_FOLDER=${WORK}/empty)
expect_output("${WORK}/none" "No glibc-<version>.tar.xz in ${WORK}/empty")

# A changed source whose functions give the same bits, under a top folder
# of another name.
set(changed "${WORK}/glibc-changed.tar.xz")
make_tarball("${changed}" "glibc-next" "comment")
configure("${WORK}/changed" ok -DKURVEX_GLIBC_SOURCE=${changed})
expect_output("${WORK}/changed" "its files that differ from glibc")
expect_output("${WORK}/changed" "verified ones: s_tan.c; building its functions")
expect_output("${WORK}/changed" "glibc-changed.tar.xz: its functions give kurvex's bits")
expect_taken("${WORK}/changed" "${changed}" TRUE)

# Other bits: refused, and built when the check is off.
set(other "${WORK}/glibc-other.tar.xz")
make_tarball("${other}" "glibc-other" "exp")
configure("${WORK}/other" fails -DKURVEX_GLIBC_SOURCE=${other})
expect_output("${WORK}/other" "glibc-other.tar.xz: its functions do not give the bits kurvex's results were checked with:")
expect_output("${WORK}/other" "exp (digest 0x")
expect_output("${WORK}/other" "verified ones: e_exp_data.c.")
expect_output("${WORK}/other" "-DKURVEX_GLIBC_SOURCE_CHECK=OFF builds from it all the same")
configure("${WORK}/other" ok -DKURVEX_GLIBC_SOURCE=${other} -DKURVEX_GLIBC_SOURCE_CHECK=OFF)
expect_output("${WORK}/other" "not checked (KURVEX_GLIBC_SOURCE_CHECK is off)")

# One tarball, changed in place in a built tree: the next build configures
# again and takes its files, or stops at the refusal.
set(in_place "${WORK}/in-place/glibc.tar.xz")
make_tarball("${in_place}" "glibc-a" "")
configure("${WORK}/tree" ok -DKURVEX_GLIBC_SOURCE=${in_place})
build("${WORK}/tree" ok)
expect_taken("${WORK}/tree" "${in_place}" FALSE)
make_tarball("${in_place}" "glibc-b" "comment")
build("${WORK}/tree" ok)
expect_taken("${WORK}/tree" "${in_place}" TRUE)
make_tarball("${in_place}" "glibc-c" "exp")
build("${WORK}/tree" fails)
expect_output("${WORK}/tree" "its functions do not give the bits")
# Another path with the first files again: taken from there.
set(elsewhere "${WORK}/elsewhere/glibc.tar.xz")
make_tarball("${elsewhere}" "glibc-a" "")
configure("${WORK}/tree" ok -DKURVEX_GLIBC_SOURCE=${elsewhere})
expect_taken("${WORK}/tree" "${elsewhere}" FALSE)
build("${WORK}/tree" ok)

file(REMOVE_RECURSE "${WORK}")
