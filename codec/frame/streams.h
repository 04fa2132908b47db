// What the frame's one-shot and streaming calls share: the encoder's
// settings and its work on one block, and the decoder's memory accounting.
// Internal to the library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/buffer.h"
#include "frame/block_codec.h"
#include "frame/workers.h"

namespace tessaloom::frame {

// The most worker threads a context takes.
constexpr int kMaxThreads = TESSALOOM_FRAME_MAX_THREADS;

struct EncodeSettings {
    uint32_t block_size = kDefaultBlockSize;
    bool automatic = true;  // choose per block at `level` (levels.h); else `spec` for every block
    Spec spec;
    int level = TESSALOOM_FRAME_DEFAULT_LEVEL;
};

// Chooses (at the settings' level, or the fixed codec) and encodes one
// block of n bytes (1 <= n <= block size) into `coded`, which also takes the
// trial encodings of the searching levels.  False when memory ran short.
bool encode_one(const uint8_t *in, uint32_t n, const EncodeSettings &s, WorkerScratch &ws, ByteBuffer &coded,
                BlockRecord &rec);

// Memory decoding needs for frames of `block_size` on `threads` threads: a
// job in flight holds its coded bytes (less than a block) and its decoded
// block, and the window holds 4 jobs per thread (1 with one thread), so
// 2 x block size per job bounds it.  Measured peaks stay below: about 1.3 x
// block size per job at 16 MiB blocks.
uint64_t decode_memory(int threads, uint32_t block_size);
// The most threads, at most `threads`, whose decode_memory fits `limit`;
// 0 when not even one thread fits.
int threads_within(uint64_t limit, int threads, uint32_t block_size);

}  // namespace tessaloom::frame
