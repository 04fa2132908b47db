/* 4x16 rANS codec: container entry points, size bound, processor mask. */
#ifndef TESSALOOM_RANS16_H
#define TESSALOOM_RANS16_H

#include <stdint.h>
#include "tessaloom/export.h"
#include "tessaloom/flags.h"

TESSALOOM_EXTERN_C_BEGIN

/* A constant text naming the library and its version, e.g. "tessaloom 0.1.0".
 * Never null; not to be released. */
TESSALOOM_API const char *codec_version(void);

TESSALOOM_EXTERN_C_END

#endif
