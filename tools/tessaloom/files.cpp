#include "files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "program_files.h"

namespace tsl {

namespace fs = std::filesystem;

namespace {

constexpr const char *kTemporaryMark = ".tessaloom-tmp";

}  // namespace

std::string temporary_stem(const std::string &final_name, unsigned long pid) {
    std::string stem = final_name;
    stem.append(kTemporaryMark).append(std::to_string(pid)).push_back('-');
    return stem;
}

bool is_temporary_name(const std::string &name, unsigned long &pid) {
    const size_t mark = name.rfind(kTemporaryMark);
    if (mark == std::string::npos || mark == 0) return false;
    size_t at = mark + std::strlen(kTemporaryMark);
    const size_t digits = at;
    pid = 0;
    for (; at < name.size() && name[at] >= '0' && name[at] <= '9'; ++at) {
        if (at - digits >= 10) return false;  // no process id has more digits
        pid = pid * 10 + unsigned(name[at] - '0');
    }
    if (at == digits || at >= name.size() || name[at] != '-') return false;
    ++at;
    if (name.size() - at != tool::kRandomNameLength) return false;
    for (; at < name.size(); ++at)
        if (!((name[at] >= '0' && name[at] <= '9') || (name[at] >= 'a' && name[at] <= 'z'))) return false;
    return true;
}

void Input::close() {
    if (file_ && file_ != stdin) std::fclose(file_);
    file_ = nullptr;
}

std::string Input::open(const std::string &name, bool force) {
    if (name == "-") {
        file_ = stdin;
        info_ = {};
        return {};
    }
    // gzip's and zstd's rules: a symbolic link or a file that is not a
    // regular one (a FIFO, a device) is read only when asked with -f; a
    // link's output would land beside the link and --rm would remove the
    // link, and a FIFO may never end.  Checked on the opened file, so that a
    // name replaced after a look cannot slip past.
    using platform::InputInfo;
    info_ = {};
    file_ = platform::open_input_file(name, force, force, info_);
    if (!file_ && info_.kind == InputInfo::link) return "is a symbolic link, skipped (use -f to follow it)";
    if (!file_ && info_.kind == InputInfo::directory) return "is a directory, skipped (use -r for the files in it)";
    if (!file_) return std::string("cannot open: ") + std::strerror(errno);
    if (info_.kind == InputInfo::directory) {
        close();
        return "is a directory, skipped (use -r for the files in it)";
    }
    if (info_.kind == InputInfo::other && !force) {
        close();
        return "is not a regular file, skipped (use -f to read it)";
    }
    return {};
}

Output::~Output() {
    if (file_ && file_ != stdout) {
        std::fclose(file_);
        std::remove(temp_.c_str());
        platform::disarm_interrupt_removal();
    }
}

std::string Output::open(const std::string &final_name) {
    final_ = final_name;
    // Each folder is cleaned once per run: a run over many files of one
    // folder reads it once, not once per file.
    static std::set<std::string> cleaned;
    const fs::path parent = fs::path(final_name).parent_path();
    const std::string dir = (parent.empty() ? fs::path(".") : parent).string();
    if (cleaned.insert(dir).second) platform::remove_stale_temporaries(dir, is_temporary_name);
    // Beside the final name, so that the rename stays on one file system.
    // Created and armed with interruptions held back: one that came between
    // the two would leave the new file behind.  No worker thread runs yet.
    platform::hold_interruptions();
    file_ = tool::create_exclusive(temporary_stem(final_name, platform::process_id()), temp_);
    const int err = errno;
    if (file_) platform::arm_interrupt_removal(temp_, file_);
    platform::release_interruptions();
    if (!file_) return std::string("cannot create a temporary beside it: ") + std::strerror(err);
    // Without a lock (a file system that has none) the temporary is merely
    // never taken for stale: a later run's attempt to lock it fails alike.
    (void)platform::lock_open_file(file_);
    return {};
}

std::string Output::commit(const platform::InputInfo *source) {
    if (file_ == stdout) return std::fflush(stdout) == 0 ? "" : std::string("write error: ") + std::strerror(errno);
    std::FILE *f = file_;
    file_ = nullptr;
    const bool ok = std::fflush(f) == 0 && !std::ferror(f);
    const int err = errno;
    if (std::fclose(f) != 0 || !ok) {
        const int e = ok ? errno : err;
        std::remove(temp_.c_str());
        platform::disarm_interrupt_removal();
        return std::string("write error: ") + std::strerror(e);
    }
    // Before the rename: the file appears under its final name complete,
    // its attributes included.  The temporary was created 0600, so the
    // data were never readable by more than the input allows.
    if (source) (void)platform::copy_attributes(*source, temp_);
    const bool renamed = platform::rename_replace(temp_, final_);
    const int e = errno;
    if (!renamed) std::remove(temp_.c_str());
    // After the rename: an interruption just before it still removes the
    // temporary; one just after finds no file under that name.
    platform::disarm_interrupt_removal();
    if (!renamed) return "cannot rename " + temp_ + " to it: " + std::strerror(e);
    return {};
}

}  // namespace tsl
