#ifndef _WIN32
#include "platform.h"

namespace platform {

std::string shell_quote(const std::string &word) {
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::string raw_command_line(int argc, char **argv) {
    std::string line = "\"";
    if (argc > 0 && argv[0]) {
        for (const char *p = argv[0]; *p; ++p)
            if (*p != '"') line += *p;
    }
    line += '"';
    for (int i = 1; i < argc; ++i) {
        line += ' ';
        line += shell_quote(argv[i]);
    }
    return line;
}

}  // namespace platform
#endif
