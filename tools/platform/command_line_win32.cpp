#ifdef _WIN32
#include <windows.h>

#include "platform.h"

namespace platform {

std::string raw_command_line(int, char **) { return GetCommandLineA(); }

}  // namespace platform
#endif
