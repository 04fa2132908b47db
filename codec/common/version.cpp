#include "tessaloom/rans16.h"
#include "tessaloom_version.h"

extern "C" const char *codec_version(void) { return "tessaloom " TESSALOOM_VERSION_STRING; }
