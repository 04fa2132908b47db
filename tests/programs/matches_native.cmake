# Cross-build check of a benchmark program (rans16_bench, rans32_bench): the
# Windows build, run under its emulator, must produce exactly what the native
# build produces, in every mode, on real data files.
#
#   cmake -DPROGRAM=<program.exe> -DNATIVE=<native program> -DEMULATOR=<a|b|c>
#         -DINPUTS=<file|file...> -DOPTION_SETS=<"-o 1"|"-o 0x45 -r"|...>
#         -DWORK_DIR=<scratch folder> -P matches_native.cmake
#
# For every input and option set:
#   - encoding with file operands gives the same file on both sides, and the
#     same messages once the timing line is set aside;
#   - the Windows build decodes the native build's stream back to the input;
#   - the Windows build does the same through standard input and output, which
#     only works when both are switched to binary mode (the inputs are text
#     files whose line feeds a text-mode stream would turn into CR LF);
#   - test mode reports the same blocks and sizes (speeds set aside) and no
#     mismatch.
# Prints "SKIPPED:" and stops when the native program or an input is missing.
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" emulator "${EMULATOR}")
string(REPLACE "|" ";" inputs "${INPUTS}")
string(REPLACE "|" ";" option_sets "${OPTION_SETS}")

if(NOT EXISTS "${NATIVE}")
  message("SKIPPED: no native build at ${NATIVE} (build the `release` preset first)")
  return()
endif()
foreach(input IN LISTS inputs)
  if(NOT EXISTS "${input}")
    message("SKIPPED: corpus file ${input} is missing")
    return()
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
get_filename_component(program_name "${PROGRAM}" NAME_WE)

function(fail what)
  message(FATAL_ERROR "${program_name}: ${what}")
endfunction()

# run(<side> <messages variable> [INPUT_FILE f] [OUTPUT_FILE f] ARGS ...):
# runs the Windows build (side "win") or the native one ("native"), fails on
# a non-zero status, returns standard error with CR LF as LF.
function(run side messages)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "INPUT_FILE;OUTPUT_FILE" "ARGS")
  if(side STREQUAL "win")
    set(command ${emulator} ${PROGRAM})
  else()
    set(command ${NATIVE})
  endif()
  set(redirect "")
  if(arg_INPUT_FILE)
    list(APPEND redirect INPUT_FILE "${arg_INPUT_FILE}")
  endif()
  if(arg_OUTPUT_FILE)
    list(APPEND redirect OUTPUT_FILE "${arg_OUTPUT_FILE}")
  else()
    list(APPEND redirect OUTPUT_VARIABLE ignored)
  endif()
  execute_process(COMMAND ${command} ${arg_ARGS} ${redirect}
                  WORKING_DIRECTORY "${WORK_DIR}"
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc STREQUAL "0")
    fail("${side} `${arg_ARGS}` ended with status ${rc}:\n${err}")
  endif()
  string(REPLACE "\r\n" "\n" err "${err}")
  set(${messages} "${err}" PARENT_SCOPE)
endfunction()

# Timings and speeds differ from run to run; everything else must not.
function(without_timings text out)
  string(REGEX REPLACE "Took -?[0-9]+ microseconds" "Took T microseconds" text "${text}")
  string(REGEX REPLACE " *[^ \t\n]+ MB/s" " R MB/s" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(expect_same_file what a b)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${a}" "${b}" RESULT_VARIABLE differ)
  if(differ)
    file(SIZE "${a}" size_a)
    file(SIZE "${b}" size_b)
    fail("${what}: ${a} (${size_a} bytes) and ${b} (${size_b} bytes) differ")
  endif()
endfunction()

function(expect_same_text what a b)
  if(NOT a STREQUAL b)
    fail("${what}\n  native:  [${b}]\n  windows: [${a}]")
  endif()
endfunction()

set(cases 0)
foreach(input IN LISTS inputs)
  get_filename_component(stem "${input}" NAME_WE)
  set(index 0)
  foreach(option_set IN LISTS option_sets)
    separate_arguments(options UNIX_COMMAND "${option_set}")
    set(base "${WORK_DIR}/${stem}.${index}")
    set(what "${stem}, options `${option_set}`")
    math(EXPR index "${index} + 1")

    run(native native_enc ARGS ${options} "${input}" "${base}.native")
    run(win win_enc ARGS ${options} "${input}" "${base}.win")
    expect_same_file("encoding ${what}" "${base}.win" "${base}.native")
    without_timings("${native_enc}" native_enc)
    without_timings("${win_enc}" win_enc)
    expect_same_text("encoding messages, ${what}" "${win_enc}" "${native_enc}")

    run(win win_dec ARGS -d ${options} "${base}.native" "${base}.win.back")
    expect_same_file("decoding ${what}" "${base}.win.back" "${input}")

    run(win ignored INPUT_FILE "${input}" OUTPUT_FILE "${base}.win.pipe" ARGS ${options})
    expect_same_file("encoding through standard streams, ${what}" "${base}.win.pipe" "${base}.native")
    run(win ignored INPUT_FILE "${base}.native" OUTPUT_FILE "${base}.win.pipe.back" ARGS -d ${options})
    expect_same_file("decoding through standard streams, ${what}" "${base}.win.pipe.back" "${input}")

    run(native native_test ARGS -t ${options} "${input}")
    run(win win_test ARGS -t ${options} "${input}")
    without_timings("${native_test}" native_test)
    without_timings("${win_test}" win_test)
    expect_same_text("test mode, ${what}" "${win_test}" "${native_test}")
    if(win_test MATCHES "Mismatch")
      fail("test mode, ${what}: ${win_test}")
    endif()
    math(EXPR cases "${cases} + 1")
  endforeach()
endforeach()
message(STATUS "${program_name}: ${cases} cases identical to the native build")
