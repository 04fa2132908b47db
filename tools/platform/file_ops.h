// System services of the tessaloom program, behind a small interface
// (whether a stream is a terminal is in platform.h): a fresh file created exclusively beside
// its final name, a rename that replaces the target, and the number of
// processors the process may run on.  file_ops_posix.cpp
// and file_ops_win32.cpp implement it (each compiles to nothing on the other
// system; file_ops.cpp holds the portable rest).
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// Creates a new file that did not exist, named `stem` followed by a few
// random characters, open for binary writing.  Returns null (errno set) when
// no such file could be made; `name` receives the path used.
std::FILE *create_exclusive(const std::string &stem, std::string &name);

// Creates the file `name`, which must not exist yet, open for binary
// writing; null (errno set, EEXIST when it existed) on failure.
std::FILE *open_new_file(const std::string &name);

// Renames `from` to `to`, replacing `to` when it exists.  False on failure.
bool rename_replace(const std::string &from, const std::string &to);

// Gives `to` the permission bits of `from` where the system has them (a
// no-op elsewhere); failures are ignored, as the data are what matters.
void copy_permissions(const std::string &from, const std::string &to);

// Processors this process may run on (its affinity mask where the system
// has one, e.g. under taskset), at least 1.
int usable_processors();

}  // namespace platform
