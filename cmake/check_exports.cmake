# Compares the dynamic symbols a shared libtessaloom defines with the public
# entry points declared (TESSALOOM_API) in include/tessaloom/*.h.  Anything
# exported beyond them, or a declared entry point that is missing, fails.
#
#   cmake -DLIB=<libtessaloom.so> -DINCLUDE_DIR=<include/tessaloom> -DNM=<nm> -P check_exports.cmake
cmake_minimum_required(VERSION 3.25)

file(GLOB headers "${INCLUDE_DIR}/*.h")
set(declared "")
list(FILTER headers EXCLUDE REGEX "/export\\.h$")
foreach(h ${headers})
  file(READ "${h}" text)
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" text "${text}")
  string(REGEX MATCHALL "TESSALOOM_API[^;(]*\\(" decls "${text}")
  foreach(d ${decls})
    string(REGEX MATCH "([A-Za-z_][A-Za-z0-9_]*)[ \t\r\n]*\\($" m "${d}")
    list(APPEND declared "${CMAKE_MATCH_1}")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES declared)
list(SORT declared)

execute_process(COMMAND "${NM}" -D --defined-only --extern-only "${LIB}"
                OUTPUT_VARIABLE nm_out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REPLACE "\n" ";" lines "${nm_out}")
set(exported "")
foreach(line ${lines})
  if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] ([^ ]+)$")
    set(sym "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "@.*$" "" sym "${sym}")
    list(APPEND exported "${sym}")
  endif()
endforeach()
list(REMOVE_DUPLICATES exported)
list(SORT exported)

set(extra ${exported})
list(REMOVE_ITEM extra ${declared})
set(missing ${declared})
list(REMOVE_ITEM missing ${exported})
list(LENGTH declared n_declared)
if(extra OR missing)
  message(FATAL_ERROR "exported symbols differ from the public headers\n"
                      "  exported but not declared: ${extra}\n"
                      "  declared but not exported: ${missing}")
endif()
message(STATUS "libtessaloom exports exactly the ${n_declared} public entry points")
