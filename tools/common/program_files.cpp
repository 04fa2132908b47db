#include "program_files.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>

#include "platform.h"

namespace tool {

void report_system_error(const char *label, int err) {
    std::fprintf(stderr, "%s: %s\n", label, std::strerror(err));
}

std::FILE *open_input(const char *name) {
    if (!name) return stdin;
    std::FILE *f = std::fopen(name, "rb");
    if (!f) {
        report_system_error(name, errno);
        return nullptr;
    }
    platform::FileId id;
    if (platform::file_id(f, id) && id.kind == platform::FileId::directory) {
        std::fclose(f);
        report_system_error(name, EISDIR);
        return nullptr;
    }
    return f;
}

std::FILE *open_output(const char *name, std::FILE *in, const char *in_name, bool binary) {
    // Only a regular input can be destroyed by writing over it; /dev/null
    // (or a terminal) as both input and output is harmless.
    platform::FileId in_id, out_id;
    const bool in_known = platform::file_id(in, in_id) && in_id.kind == platform::FileId::regular;
    const bool out_known = name ? platform::file_id(name, out_id) : platform::file_id(stdout, out_id);
    if (in_known && out_known && platform::same_file(in_id, out_id)) {
        std::fprintf(stderr, "%s: is the input file (%s); not overwritten\n", output_label(name),
                     input_label(in_name));
        return nullptr;
    }
    std::FILE *out = stdout;
    if (name) {
        out = std::fopen(name, "wb");
        if (!out) {
            report_system_error(name, errno);
            return nullptr;
        }
    }
    if (binary && platform::is_terminal(out)) {
        std::fprintf(stderr,
                     "%s: binary data not written to a terminal; name an output file or "
                     "redirect the output\n",
                     output_label(name));
        if (name) std::fclose(out);
        return nullptr;
    }
    return out;
}

bool finish_output(std::FILE *out, const char *name) {
    errno = 0;
    const bool ok = name ? std::fclose(out) == 0 : std::fflush(out) == 0;
    if (!ok) report_system_error(output_label(name), errno ? errno : EIO);
    return ok;
}

size_t read_some(std::FILE *f, void *p, size_t n, const char *label, bool &failed) {
    errno = 0;
    const size_t got = std::fread(p, 1, n, f);
    if (got < n && std::ferror(f)) {
        report_system_error(label, errno ? errno : EIO);
        failed = true;
    }
    return got;
}

// Random names, so that two runs writing beside the same file never meet;
// a name that exists already is skipped.
std::FILE *create_exclusive(const std::string &stem, std::string &name) {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = stem;
        uint32_t r = rd();
        for (size_t i = 0; i < kRandomNameLength; ++i, r /= 36) name.push_back(digits[r % 36]);
        errno = 0;
        if (std::FILE *f = platform::open_new_file(name)) return f;
        if (errno != EEXIST) return nullptr;
    }
    errno = EEXIST;
    return nullptr;
}

}  // namespace tool
