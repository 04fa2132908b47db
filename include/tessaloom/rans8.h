#ifndef TESSALOOM_RANS8_H
#define TESSALOOM_RANS8_H

#include <stdint.h>
#include "tessaloom/export.h"
#include "tessaloom/flags.h"

TESSALOOM_EXTERN_C_BEGIN

TESSALOOM_EXTERN_C_END

#endif
