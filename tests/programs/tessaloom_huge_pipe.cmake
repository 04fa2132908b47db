# More than 4 GiB through tessaloom in pipes:
#   byte_stream write N | tessaloom -c | tessaloom -dc | byte_stream check N
# The check reads back exactly the N bytes written (size and every byte), so
# 64-bit totals, block order and the end record are all exercised beyond
# 2^32.  Arguments: -DPROGRAM=tessaloom -DSTREAM=byte_stream -DBYTES=N.
execute_process(
  COMMAND ${STREAM} write ${BYTES}
  COMMAND ${PROGRAM} -c
  COMMAND ${PROGRAM} -dc
  COMMAND ${STREAM} check ${BYTES}
  RESULTS_VARIABLE statuses
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
message("${out}${err}")
foreach(s IN LISTS statuses)
  if(NOT s EQUAL 0)
    message(FATAL_ERROR "pipe failed: statuses ${statuses}")
  endif()
endforeach()
