// The input and the output of one file's run, opened with the care of a
// file compressor.
//
// An output file is written under a temporary name beside its final one and
// renamed only once complete, so an interrupted or failed run never leaves a
// partial file under the final name: destroying an Output that was not
// committed removes the temporary, and so does an interruption (Ctrl-C,
// SIGTERM) while it is open.  A run killed outright (SIGKILL, a power cut)
// cannot clean up: its temporary carries the writer's process id and is
// locked while the writer lives (platform::lock_open_file), so that a later
// run writing into the same folder recognises it as stale and removes it
// (platform::remove_stale_temporaries says what is checked first).
#pragma once

#include <cstdio>
#include <string>

#include "platform.h"

namespace tsl {

// The temporary's name for a final name, without its random end:
// "<final>.tessaloom-tmp<pid>-"; six random letters or digits follow.
std::string temporary_stem(const std::string &final_name, unsigned long pid);
// Whether a file name (without its folder) has exactly that form; `pid`
// receives the process id it carries.
bool is_temporary_name(const std::string &name, unsigned long &pid);

class Input {
public:
    ~Input() { close(); }
    // Closes a named input (Windows cannot remove a file that is open).
    void close();
    std::FILE *file() const { return file_; }
    const platform::InputInfo &info() const { return info_; }
    // Opens a named input, or standard input for "-".  A directory is
    // refused; so are a symbolic link and a file that is not a regular one
    // (a FIFO, a device) unless `force` (-f), which follows the link or
    // waits for the FIFO's writer.  An empty text, or why the file is not
    // read.
    std::string open(const std::string &name, bool force);

private:
    std::FILE *file_ = nullptr;
    platform::InputInfo info_;
};

class Output {
public:
    ~Output();
    std::FILE *file() const { return file_; }
    void use_stdout() { file_ = stdout; }
    // Creates the temporary beside `final_name`, after removing the stale
    // temporaries of that folder (once per folder and run).  An empty text,
    // or why not (to be reported under the final name).
    std::string open(const std::string &final_name);
    // Completes the output: standard output is flushed; a file is closed,
    // given the permission bits and modification time of `source` when
    // there is one (as gzip and zstd do; failures to set them are ignored,
    // the data being what matters), and renamed into place.  An empty text, or the failure (to be reported
    // under the output's name: "stdout" or the final name).
    std::string commit(const platform::InputInfo *source);

private:
    std::FILE *file_ = nullptr;
    std::string temp_, final_;
};

}  // namespace tsl
