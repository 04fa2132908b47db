# The options a program's -h lists and those its manual page describes must be
# the same, each with the same value name:
#
#   cmake -DPROGRAM=<program> [-DEMULATOR=<a|b|c>] -DPAGE=<page.1> -P manual_page.cmake
#
# In the -h text an option is a line "  -x value  words" (value optional); in
# the page it is the line after ".TP" in OPTIONS: ".B \-x", ".BI \-x " value"",
# ".BR \-x ", " \-\-long" or, with a value, ".BR \-x ", " \-\-long =\fIvalue\fR".
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" emulator "${EMULATOR}")

execute_process(COMMAND ${emulator} ${PROGRAM} -h
                RESULT_VARIABLE rc OUTPUT_VARIABLE usage ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} -h: status ${rc}, standard error [${err}]")
endif()
string(REPLACE "\r\n" "\n" usage "${usage}")
string(REPLACE "\n" ";" usage_lines "${usage}")
set(from_usage "")
foreach(line IN LISTS usage_lines)
  if(line MATCHES "^  (-[A-Za-z])( ([A-Za-z]+))?  ")
    list(APPEND from_usage "${CMAKE_MATCH_1} ${CMAKE_MATCH_3}")
  endif()
endforeach()

file(STRINGS "${PAGE}" page_lines)
set(from_page "")
set(section "")
set(after_tp FALSE)
foreach(line IN LISTS page_lines)
  if(line MATCHES "^\\.SH +(.*)$")
    set(section "${CMAKE_MATCH_1}")
  elseif(section STREQUAL "OPTIONS" AND line STREQUAL ".TP")
    set(after_tp TRUE)
    continue()
  elseif(after_tp AND line MATCHES "^\\.B[IR]? +\\\\(-[A-Za-z])( \" ([A-Za-z]+)\"|.* =\\\\fI([A-Za-z]+)\\\\fR)?")
    list(APPEND from_page "${CMAKE_MATCH_1} ${CMAKE_MATCH_3}${CMAKE_MATCH_4}")
  endif()
  set(after_tp FALSE)
endforeach()

foreach(required SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES)
  file(STRINGS "${PAGE}" found REGEX "^\\.SH +\"?${required}\"?$")
  if(NOT found)
    message(FATAL_ERROR "${PAGE}: no ${required} section")
  endif()
endforeach()

list(SORT from_usage)
list(SORT from_page)
if(NOT from_usage OR NOT from_usage STREQUAL from_page)
  message(FATAL_ERROR "options of ${PROGRAM} -h and of ${PAGE} differ:\n"
                      "  -h:   ${from_usage}\n  page: ${from_page}")
endif()
message(STATUS "${PAGE}: ${from_page}")
