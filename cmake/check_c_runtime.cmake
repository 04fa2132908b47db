# Checks that the library's objects need nothing of the C++ run-time: every
# symbol the archive leaves undefined must come from the C library or libm,
# so a C program links it with the C compiler and -lm alone.  Fails on any
# reference to the C++ standard library, the C++ ABI support library or the
# unwinder (mangled names, __cxa_*, __gxx_personality_*, _Unwind_*).
#
#   cmake -DARCHIVE=<libtessaloom.a> -DNM=<nm> -P check_c_runtime.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${NM}" --undefined-only "${ARCHIVE}"
                OUTPUT_VARIABLE undefined_out RESULT_VARIABLE rc1)
execute_process(COMMAND "${NM}" --defined-only "${ARCHIVE}"
                OUTPUT_VARIABLE defined_out RESULT_VARIABLE rc2)
if(NOT rc1 EQUAL 0 OR NOT rc2 EQUAL 0)
  message(FATAL_ERROR "nm failed on ${ARCHIVE}")
endif()

# Symbol names: the last word of each line that names a symbol.
function(symbol_names text out)
  string(REPLACE "\n" ";" lines "${text}")
  set(names "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] ([^ ]+)$")
      list(APPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()
symbol_names("${undefined_out}" undefined)
symbol_names("${defined_out}" defined)

set(foreign "")
foreach(s IN LISTS undefined)
  if(s IN_LIST defined)
    continue()  # one object of the archive needs another
  endif()
  if(s MATCHES "^_Z|^__cxa_|^__gxx_|^_Unwind_|^__dynamic_cast")
    list(APPEND foreign "${s}")
  endif()
endforeach()
if(foreign)
  list(JOIN foreign "\n  " shown)
  message(FATAL_ERROR "the library needs the C++ run-time for:\n  ${shown}")
endif()
list(LENGTH undefined n)
message(STATUS "${n} undefined symbols, none from the C++ run-time")
