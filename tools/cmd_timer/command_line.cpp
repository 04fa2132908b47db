#include "command_line.h"

namespace cmd_timer {

namespace {

const char *skip_blanks(const char *p) {
    while (*p && is_blank(*p)) ++p;
    return p;
}

}  // namespace

const char *extract_command(const char *line) {
    const char *p = line;
    if (*p == '"') {
        ++p;
        while (*p && *p != '"') ++p;
        if (!*p) return p;  // unclosed quote: the whole line is the name
        ++p;
        return is_blank(*p) ? skip_blanks(p) : p;
    }
    if (*p != ' ')
        while (*p && *p != ' ') ++p;
    return skip_blanks(p);
}

}  // namespace cmd_timer
