# Checks that the Windows binaries hold no aligned 256- or 512-bit vector move.
#
#   cmake -DOBJDUMP=<objdump> -DFILES=<a.exe|b.exe|...> -P aligned_vector_moves.cmake
#
# The Windows x64 stack is only 16-byte aligned and GCC cannot realign it
# everywhere for 32-byte spill slots; an aligned move (vmovdqa, vmovaps, ...)
# on such a slot faults.  The cross build makes the assembler encode every
# aligned vector move in its unaligned form; this test proves it on the files
# that actually ship, whatever the compiler emitted.
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" files "${FILES}")
set(pattern "vmov(dqa|dqa32|dqa64|aps|apd|ntdq|ntdqa|ntps|ntpd)[[:space:]].*%[yz]mm")
set(found "")
foreach(file IN LISTS files)
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn "${file}"
                  COMMAND grep -E -m 5 "${pattern}"
                  OUTPUT_VARIABLE hits RESULT_VARIABLE rc)
  if(hits)
    string(APPEND found "${file}:\n${hits}")
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "aligned wide vector moves found:\n${found}")
endif()
list(LENGTH files n)
message(STATUS "no aligned wide vector move in ${n} files")
