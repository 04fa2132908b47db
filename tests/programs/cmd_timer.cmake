# End-to-end test of cmd_timer, run as a CMake script by ctest:
#
#   cmake -DPROGRAM=<cmd_timer> [-DEMULATOR=<a|b|c>] [-DTARGET_WINDOWS=1]
#         -DWORK_DIR=<scratch folder> -P cmd_timer.cmake
#
# EMULATOR is the cross build's emulator (Wine) as a list joined with "|".
# Each case runs in its own folder under WORK_DIR, which starts empty, since the
# program writes log.txt into its current directory.  The command it runs goes
# through /bin/sh on POSIX and through cmd.exe on Windows, so the commands and
# the texts expected from them differ between the two.
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" emulator "${EMULATOR}")
set(windows FALSE)
if(TARGET_WINDOWS)
  set(windows TRUE)
endif()

# The program's own name for its path, as it appears in the raw command line.
set(program_name "${PROGRAM}")
if(windows AND emulator AND PROGRAM MATCHES "^/")
  # Wine shows the root of the POSIX file system as drive Z:.
  string(REPLACE "/" "\\" program_name "Z:${PROGRAM}")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

function(fail what)
  message(FATAL_ERROR "cmd_timer: ${what}")
endfunction()

function(expect_equal what actual expected)
  if(NOT actual STREQUAL expected)
    fail("${what}\n  expected: [${expected}]\n  actual:   [${actual}]")
  endif()
endfunction()

# Runs the program (or, with RUN_WITH, another command) in `dir` with the
# given arguments; sets rc, out and err in the caller, line ends as LF.
function(run dir)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "RUN_WITH;ARGS")
  if(NOT arg_RUN_WITH)
    set(arg_RUN_WITH ${PROGRAM})
  endif()
  execute_process(COMMAND ${emulator} ${arg_RUN_WITH} ${arg_ARGS}
                  WORKING_DIRECTORY "${dir}"
                  RESULT_VARIABLE r OUTPUT_VARIABLE o ERROR_VARIABLE e)
  string(REPLACE "\r\n" "\n" o "${o}")
  string(REPLACE "\r\n" "\n" e "${e}")
  set(rc "${r}" PARENT_SCOPE)
  set(out "${o}" PARENT_SCOPE)
  set(err "${e}" PARENT_SCOPE)
endfunction()

# The log in `dir` must hold one "<seconds>s: <command>" line per command given,
# in order; the seconds have three decimals.
function(expect_log dir)
  if(NOT EXISTS "${dir}/log.txt")
    fail("no log.txt in ${dir}")
  endif()
  file(READ "${dir}/log.txt" content)
  string(REGEX REPLACE "(^|\n)[0-9]+\\.[0-9][0-9][0-9]s: " "\\1T: " shape "${content}")
  set(expected "")
  foreach(command IN LISTS ARGN)
    string(APPEND expected "T: ${command}\n")
  endforeach()
  expect_equal("log.txt in ${dir}" "${shape}" "${expected}")
endfunction()

function(new_case name)
  file(MAKE_DIRECTORY "${WORK_DIR}/${name}")
  set(dir "${WORK_DIR}/${name}" PARENT_SCOPE)
endfunction()

# ---- Without arguments: status 1, nothing printed, nothing logged.
new_case(alone)
run("${dir}")
expect_equal("status alone" "${rc}" "1")
expect_equal("output alone" "${out}${err}" "")
if(EXISTS "${dir}/log.txt")
  fail("log.txt written without arguments")
endif()

# ---- A command runs after the two lines; the missing log is created, later
# runs append, and a failing or unknown command is still logged with status 0.
if(windows)
  set(echo_line "\"${program_name}\" echo hello world")
  set(echo_command "echo hello world")
  set(fail_args exit 3)
  set(fail_command "exit 3")
else()
  set(echo_line "\"${program_name}\" 'echo' 'hello' 'world'")
  set(echo_command "'echo' 'hello' 'world'")
  set(fail_args sh -c "exit 3")
  set(fail_command "'sh' '-c' 'exit 3'")
endif()
new_case(appends)
run("${dir}" ARGS echo hello world)
expect_equal("status of echo" "${rc}" "0")
expect_equal("output of echo" "${out}" "!${echo_line}!\n!${echo_command}!\nhello world\n")
expect_log("${dir}" "${echo_command}")

run("${dir}" ARGS ${fail_args})
expect_equal("status of a failing command" "${rc}" "0")
expect_log("${dir}" "${echo_command}" "${fail_command}")

run("${dir}" ARGS tessaloom_no_such_command)
expect_equal("status of an unknown command" "${rc}" "0")
if(windows)
  set(unknown_command "tessaloom_no_such_command")
else()
  set(unknown_command "'tessaloom_no_such_command'")
endif()
expect_log("${dir}" "${echo_command}" "${fail_command}" "${unknown_command}")

# ---- A log that cannot be opened (here a folder) is skipped silently.
new_case(unopenable)
file(MAKE_DIRECTORY "${dir}/log.txt")
run("${dir}" ARGS echo hello world)
expect_equal("status with an unopenable log" "${rc}" "0")
expect_equal("output with an unopenable log" "${out}" "!${echo_line}!\n!${echo_command}!\nhello world\n")
expect_equal("messages with an unopenable log" "${err}" "")

# ---- A program path with spaces is skipped as one unit.
new_case(spaces)
get_filename_component(program_file "${PROGRAM}" NAME)
file(COPY "${PROGRAM}" DESTINATION "${dir}/dir with spaces")
set(spaced "${dir}/dir with spaces/${program_file}")
run("${dir}" RUN_WITH "${spaced}" ARGS echo spaced)
expect_equal("status from a path with spaces" "${rc}" "0")
if(windows)
  string(REPLACE "\n" ";" lines "${out}")
  list(GET lines 1 command_shown)
  list(GET lines 2 said)
  expect_equal("command from a path with spaces" "${command_shown}" "!echo spaced!")
  expect_equal("output from a path with spaces" "${said}" "spaced")
  expect_log("${dir}" "echo spaced")
else()
  expect_equal("output from a path with spaces" "${out}"
               "!\"${spaced}\" 'echo' 'spaced'!\n!'echo' 'spaced'!\nspaced\n")
  expect_log("${dir}" "'echo' 'spaced'")
endif()

if(windows)
  # ---- Lines exactly as typed, through cmd.exe: several blanks (a tab among
  # them) after the name, quoted or not, and the command's own quotes.
  new_case(blanks)
  file(COPY "${PROGRAM}" DESTINATION "${dir}/plain")
  string(REPLACE "/" "\\" spaced_name "${spaced}")
  string(REPLACE "/" "\\" plain_name "${dir}/plain/${program_file}")
  if(emulator)
    set(spaced_name "Z:${spaced_name}")
    set(plain_name "Z:${plain_name}")
  endif()
  file(WRITE "${dir}/run.bat"
       "@\"${spaced_name}\"    echo one  \"two\"\r\n"
       "@${plain_name} \t  echo three\r\n")
  run("${dir}" RUN_WITH cmd /c run.bat)
  expect_equal("output of the typed lines" "${out}"
               "!\"${spaced_name}\"    echo one  \"two\"!\n!echo one  \"two\"!\none  \"two\"\n!${plain_name} \t  echo three!\n!echo three!\nthree\n")
  expect_log("${dir}" "echo one  \"two\"" "echo three")
else()
  # ---- Every word reaches the command unchanged, shell syntax included; the
  # time logged is that of the command.
  new_case(words)
  run("${dir}" ARGS printf "[%s]" "a  b" "$HOME" "*" "a;b" "&&" "|" ">x" "`id`" "$(id)"
                    "\"q\"" "it's" "a\\b" "#" "~")
  expect_equal("status of printf" "${rc}" "0")
  string(REPLACE "\n" "" printed "${out}")
  string(REGEX REPLACE "^.*!" "" printed "${printed}")
  expect_equal("words printed" "${printed}"
               "[a  b][$HOME][*][a;b][&&][|][>x][`id`][$(id)][\"q\"][it's][a\\b][#][~]")
  if(EXISTS "${dir}/x")
    fail("a redirection inside an argument was carried out")
  endif()

  new_case(duration)
  run("${dir}" ARGS sleep 0.3)
  file(READ "${dir}/log.txt" content)
  string(REGEX MATCH "^[0-9]+\\.[0-9]+" seconds "${content}")
  if(seconds LESS 0.25 OR seconds GREATER 10)
    fail("sleep 0.3 logged as ${seconds} s")
  endif()
endif()

message(STATUS "cmd_timer: all cases passed")
