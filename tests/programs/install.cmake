# `cmake --install` of a build tree puts every program and its section-1
# manual page in place:
#
#   cmake -DBUILD_DIR=<build tree> -DPREFIX=<scratch prefix> -DBINDIR=<bin>
#         -DMANDIR=<share/man> -DPROGRAMS=<a|b|c> -DSUFFIX=<.exe or empty>
#         -P install.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}${err}")
endif()
string(REPLACE "|" ";" programs "${PROGRAMS}")
foreach(program IN LISTS programs)
  foreach(file "${BINDIR}/${program}${SUFFIX}" "${MANDIR}/man1/${program}.1")
    if(NOT EXISTS "${PREFIX}/${file}")
      message(FATAL_ERROR "not installed: ${file}")
    endif()
  endforeach()
  file(STRINGS "${PREFIX}/${MANDIR}/man1/${program}.1" title LIMIT_COUNT 1)
  string(TOUPPER "${program}" upper)
  if(NOT title MATCHES "^\\.TH ${upper} 1 ")
    message(FATAL_ERROR "${program}.1 is not a section-1 page: ${title}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
