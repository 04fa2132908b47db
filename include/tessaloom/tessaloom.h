/* Tessaloom: lossless entropy codecs for byte buffers.
 *
 * Umbrella header: includes every public header of the library.
 *
 *   rans16.h   4x16 rANS codec (container, flags, processor mask)
 *   range.h    adaptive arithmetic codec
 *   rans8.h    4x8 rANS codec
 *   frame.h    the checksummed .tsl frame of the tessaloom program:
 *              one-shot and streaming, on worker threads
 *
 * Every entry point has C linkage, returns its output or NULL on failure, and
 * never prints (the arithmetic codec's one documented message aside).
 * Outputs that a call allocates are released by the caller with free(). */
#ifndef TESSALOOM_TESSALOOM_H
#define TESSALOOM_TESSALOOM_H

#include "tessaloom/export.h"
#include "tessaloom/flags.h"
#include "tessaloom/frame.h"
#include "tessaloom/rans16.h"
#include "tessaloom/range.h"
#include "tessaloom/rans8.h"

#endif
