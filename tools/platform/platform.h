// The few operating-system services the programs need, behind one small
// interface: a wall clock with microseconds, binary standard streams, a
// monotonic clock in 100-nanosecond units, the process's raw command line,
// the identity of a file (to tell when two names reach the same file),
// whether a stream is a terminal, the file operations of an output written
// beside its final name (a file created exclusively, a rename that replaces,
// the input's attributes, removal when the process is interrupted) and the
// number of processors the process may use.
// The *_posix.cpp and *_win32.cpp files implement it (each compiles to nothing
// on the other system); everything else in tools/ is portable.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// Seconds and microseconds of the wall clock (time of day).
struct WallTime {
    long sec;
    long usec;
};
WallTime wall_clock();

// Elapsed microseconds from t0 to t1: (s1 - s0) * 1000000 + (u1 - u0) in
// 32-bit signed arithmetic, as the programs report it.
inline int elapsed_us(WallTime t0, WallTime t1) {
    return int(unsigned(t1.sec - t0.sec) * 1000000u + unsigned(t1.usec - t0.usec));
}

// Switches a standard stream to binary mode (no newline translation).  A
// no-op where the system makes no difference between text and binary.
void set_binary_mode(std::FILE *f);

// A monotonic clock counting 100-nanosecond units from an arbitrary origin.
using TickClock = uint64_t (*)();

// Picks the best monotonic clock the running system offers; meant to be
// called once at start-up, the result then read as often as needed.
//   Windows: RtlGetInterruptTimePrecise from ntdll.dll, else
//            QueryUnbiasedInterruptTime from kernel32.dll (both looked up by
//            name, as older systems lack them), else GetTickCount() * 10000.
//   POSIX:   CLOCK_MONOTONIC.
TickClock choose_tick_clock();

#ifdef _WIN32
// The Windows selection with the lookup of a function by library and name
// made replaceable, so that each fallback can be exercised.  `lookup` returns
// null when the library or the function is missing.
using ProcLookup = void *(*)(const char *library, const char *name);
TickClock choose_tick_clock_with(ProcLookup lookup);
#endif

// The process's command line as one text: the program as started, then its
// arguments.
//   Windows: the line exactly as the system holds it (GetCommandLineA); argc
//            and argv are not used.
//   POSIX:   rebuilt from argv.  The program name is put in double quotes
//            (double quotes inside it are dropped, so that the closing quote
//            is the first one after the opening); every argument follows after
//            one space, quoted for /bin/sh with single quotes
//            (shell_quote), so that the shell sees exactly the words passed.
std::string raw_command_line(int argc, char **argv);

#ifndef _WIN32
// One word quoted for /bin/sh: wrapped in single quotes, inside which nothing
// is special; each embedded single quote becomes '\'' (close, escaped quote,
// reopen).  The empty word gives ''.
std::string shell_quote(const std::string &word);
#endif

// What identifies a file whatever name reaches it (a symbolic link, a hard
// link, another spelling of the path):
//   POSIX:   the device and the inode number (stat / fstat);
//   Windows: the volume serial number and the 64-bit file index
//            (GetFileInformationByHandle).
// Two names of one file give equal identities; `kind` says whether it is a
// regular file, a directory or something else (pipe, terminal, device).
struct FileId {
    enum Kind { regular, directory, other };
    uint64_t volume = 0;
    uint64_t index = 0;
    Kind kind = other;
};
inline bool same_file(const FileId &a, const FileId &b) {
    return a.volume == b.volume && a.index == b.index;
}

// The identity of an open stream; false when the system cannot tell one
// (a pipe or a console on Windows, say), `errno` then unspecified.
bool file_id(std::FILE *f, FileId &id);
// The identity of the file a path names, following symbolic links; false
// when there is none (the path does not exist or cannot be reached).  The
// file is not opened for reading or writing, so asking changes nothing.
bool file_id(const char *path, FileId &id);

// True when the stream is a terminal (a console on Windows; the null device
// is none).
bool is_terminal(std::FILE *f);

// Creates the file `name`, which must not exist yet, open for binary
// writing; null (errno set, EEXIST when it existed) on failure.
std::FILE *open_new_file(const std::string &name);

// Renames `from` to `to`, replacing `to` when it exists.  False on failure.
bool rename_replace(const std::string &from, const std::string &to);

// What the programs learn of an input file when they open it.  `kind`
// describes the name itself: `link` when it is a symbolic link that was not
// followed.  The rest describes the opened file (fstat), so that what is
// checked is what is read, whatever happens to the name meanwhile.
struct InputInfo {
    enum Kind { regular, directory, link, other };
    Kind kind = other;
    uint64_t size = 0;          // bytes, for a regular file
    uint32_t mode = 0;          // permission bits (POSIX), 0 elsewhere
    int64_t mtime_sec = 0;      // modification time, seconds since 1970
    uint32_t mtime_nsec = 0;    // and nanoseconds
};

// Opens `name` for binary reading.  Without `follow_link` a final symbolic
// link is not followed (POSIX: O_NOFOLLOW; Windows: a reparse point): the
// call then returns null with `info.kind` == link.  A FIFO is opened without
// waiting for a writer and returned with `kind` == other; with
// `wait_for_writer` (the caller's -f) the open waits for one.  Directories
// are returned open (or, where they cannot be opened, null), with
// `kind` == directory; the caller decides.  Null (errno set) on failure.
std::FILE *open_input_file(const std::string &name, bool follow_link, bool wait_for_writer, InputInfo &info);

// Gives the file `to` the permission bits and the modification time of
// `from` (as open_input_file read them) where the system has them.  False
// (errno set) when either could not be set.
bool copy_attributes(const InputInfo &from, const std::string &to);

// Locks an open file for as long as this process keeps it open (POSIX: an
// fcntl write lock, which the system releases when the process ends, by a
// SIGKILL too); Windows needs none, an open file there cannot be deleted.
// False when no lock could be had.
bool lock_open_file(std::FILE *f);

// Removes the stale temporaries of a program run that ended without cleaning
// up: in the folder `dir`, each entry for which `is_temporary(name, pid)`
// holds (giving the process id its name carries) whose process no longer
// exists here, that is a regular file (never a link: the entry is examined,
// not what it names) owned by this user, and that no process holds locked
// (lock_open_file).  The process test covers a writer between creating its
// temporary and locking it; the lock covers a process id reused since, and
// a writer on another machine sharing the folder.  Every entry is reached
// through the folder opened once, so a folder renamed or replaced meanwhile
// cannot redirect a removal.  Returns the number removed.
int remove_stale_temporaries(const std::string &dir, bool (*is_temporary)(const std::string &name, unsigned long &pid));

// This process's identifier.
unsigned long process_id();

// Processors this process may run on (its affinity mask where the system
// has one, e.g. under taskset), at least 1.
int usable_processors();

// The one file in progress that an interruption must not leave behind: when
// the process is asked to stop (POSIX: SIGINT, SIGTERM, SIGHUP; Windows: the
// console's Ctrl-C, Ctrl-Break and close events) while a file is armed, the
// handler removes it and the process ends as the signal would have ended it
// (POSIX: the default action, re-raised; Windows: exit status 130).  The
// handler does only what is safe there (unlink, raise / CloseHandle,
// DeleteFile, TerminateProcess): the name is copied into static storage
// here, so that the handler needs no allocation.  `f` is the file's open
// stream (Windows cannot remove an open file, so the handler closes its
// handle first).  Arm a file only once it is created (never a name another
// process might own) and disarm it once it is renamed or removed; disarming
// with nothing armed does nothing.  False when the name is too long to keep
// (the file is then not armed).
bool arm_interrupt_removal(const std::string &name, std::FILE *f);
void disarm_interrupt_removal();

// Hold back, then let through, the interruptions above (POSIX: SIGINT,
// SIGTERM and SIGHUP blocked for the calling thread, the mask before
// restored), so that creating a file and arming it are one step: a signal
// sent in between is taken once the file is armed, and removes it.  For a
// process with one thread (the signal could land on another); calls do not
// nest.  Windows: nothing (the console handler runs on its own thread).
void hold_interruptions();
void release_interruptions();

}  // namespace platform
