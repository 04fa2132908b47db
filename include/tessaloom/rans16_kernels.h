#ifndef TESSALOOM_RANS16_KERNELS_H
#define TESSALOOM_RANS16_KERNELS_H

#include <stdint.h>
#include "tessaloom/export.h"
#include "tessaloom/flags.h"

TESSALOOM_EXTERN_C_BEGIN

TESSALOOM_EXTERN_C_END

#endif
