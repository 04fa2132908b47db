// The decoders against streams written without our encoders: the writers
// of harness/stream_writer.h build every stream from the format descriptions
// alone, with tables, states and word placements that our encoders never
// choose.  Each stream must decode, from memory ending at a guard page, to
// exactly the bytes its writer coded, under every processor-feature mask.
// The seeds are fixed, so each run checks the same few thousand streams per
// kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "common/arch.h"
#include "harness/guarded.h"
#include "harness/stream_writer.h"
#include "rans16/kernels.h"
#include "tessaloom/range.h"
#include "tessaloom/rans16.h"
#include "tessaloom/rans8.h"
#ifdef TESSALOOM_HAVE_RANS32
#include "rans32/rans32.h"
#endif
#include "program_launcher.h"

using harness::GuardedBuffer;
using harness::StreamRng;
using harness::WrittenStream;

namespace {

using Bytes = std::vector<uint8_t>;

// A decoder under test: null for a refusal, else a malloc'd result.
using Decode = uint8_t *(*)(const uint8_t *in, uint32_t in_size, uint32_t *out_size);

struct Kind {
    const char *name;
    uint64_t seed;
    int count;
    uint32_t max_len;
    WrittenStream (*write)(StreamRng &, uint32_t max_len);
    Decode decode;
};

// Under an emulator (a cross build whose programs start through a launcher)
// each kind checks the first eighth of its streams: the decoders there are
// the scalar ones, which the native run checks in full, and the emulated
// run is for the byte order and word size, which a few hundred streams of
// every kind reach as well as thousands.  Under AddressSanitizer a quarter:
// the same decoders as the optimised run, now with every heap access
// checked, which the shapes of a quarter reach as well.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif
constexpr const char *kLauncher[] = {TESSALOOM_PROGRAM_LAUNCHER_WORDS nullptr};
constexpr int kShare = std::size(kLauncher) > 1 ? 8 : kSanitized ? 4 : 1;

// Decodes every stream of a kind; reports the first few that fail with
// their index, so that one is reproduced by writing stream `i` of `seed`.
void check_kind(const Kind &k, const std::vector<int> &masks) {
    StreamRng rng(k.seed);
    int failures = 0;
    for (int i = 0; i < k.count / kShare && failures < 5; i++) {
        const WrittenStream w = k.write(rng, k.max_len);
        const GuardedBuffer in(w.bytes);
        for (int mask : masks) {
            rans16_set_cpu(mask);
            uint32_t size = 0;
            uint8_t *out = k.decode(in.data(), uint32_t(in.size()), &size);
            const bool same = out && size == w.decoded.size() && std::equal(out, out + size, w.decoded.begin());
            std::free(out);
            if (!same) {
                ADD_FAILURE() << k.name << " stream " << i << " (" << w.bytes.size() << " bytes, "
                              << w.decoded.size() << " decoded) mask " << mask << ": "
                              << (out ? "decoded to other bytes" : "refused");
                failures++;
                break;
            }
        }
    }
    rans16_set_cpu(0xFFFF);
}

// The default, the SSE4.1 kernels, the scalar ones (x86 only: elsewhere
// every mask selects the scalar kernels).
#ifdef TESSALOOM_X86
const std::vector<int> kAllMasks = {0xFFFF, CPU_DEC_SSE4, 0};
#else
const std::vector<int> kAllMasks = {0xFFFF};
#endif

template <bool Order1, bool Wide, bool Pack, bool Rle, bool Striped>
WrittenStream rans16_kind(StreamRng &rng, uint32_t max_len) {
    harness::Rans16Kind k;
    k.order1 = Order1, k.wide = Wide, k.pack = Pack, k.rle = Rle, k.striped = Striped;
    return harness::write_rans16(rng, k, max_len);
}

TEST(WrittenStreams, Rans16ContainerDecodesEveryKind) {
    const Kind kinds[] = {
        {"order 0, 4 states", 11, 2000, 3000, rans16_kind<false, false, false, false, false>, rans16_uncompress},
        {"order 0, 32 states", 12, 2000, 3000, rans16_kind<false, true, false, false, false>, rans16_uncompress},
        {"order 1, 4 states", 13, 1500, 3000, rans16_kind<true, false, false, false, false>, rans16_uncompress},
        {"order 1, 32 states", 14, 1500, 3000, rans16_kind<true, true, false, false, false>, rans16_uncompress},
        {"order 0, packed", 15, 1000, 2000, rans16_kind<false, false, true, false, false>, rans16_uncompress},
        {"order 1, run-length", 16, 1000, 2000, rans16_kind<true, false, false, true, false>, rans16_uncompress},
        {"32 states, packed, run-length", 17, 1000, 2000, rans16_kind<false, true, true, true, false>,
         rans16_uncompress},
        {"striped", 18, 500, 2000, rans16_kind<false, false, true, true, true>, rans16_uncompress},
    };
    for (const Kind &k : kinds) check_kind(k, kAllMasks);
}

// The kernel entry points on bare blocks, with a caller's buffer of exactly
// the decoded length.
template <bool Order1, bool Wide>
WrittenStream block_kind(StreamRng &rng, uint32_t max_len) {
    return harness::write_rans16_block(rng, Order1, Wide, max_len);
}

template <uint8_t *(*Kernel)(const uint8_t *, uint32_t, uint8_t *, uint32_t)>
uint8_t *into_malloc(const uint8_t *in, uint32_t in_size, uint32_t *out_size) {
    // The block does not store its length: the writer's is carried in front.
    const uint32_t n = uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16;
    *out_size = n;
    return Kernel(in + 3, in_size - 3, nullptr, n);
}

template <bool Order1, bool Wide>
WrittenStream sized_block(StreamRng &rng, uint32_t max_len) {
    WrittenStream w = block_kind<Order1, Wide>(rng, max_len);
    const uint32_t n = uint32_t(w.decoded.size());
    Bytes b{uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16)};
    b.insert(b.end(), w.bytes.begin(), w.bytes.end());
    w.bytes = b;
    return w;
}

TEST(WrittenStreams, Rans16KernelsDecodeBareBlocks) {
    const Kind kinds[] = {
        {"order-0 x4 block", 21, 1000, 3000, sized_block<false, false>, into_malloc<rans16_dec_o0_x4>},
        {"order-0 x32 block", 22, 1000, 3000, sized_block<false, true>, into_malloc<rans16_dec_o0_x32>},
        {"order-1 x4 block", 23, 1000, 3000, sized_block<true, false>, into_malloc<rans16_dec_o1_x4>},
        {"order-1 x32 block", 24, 1000, 3000, sized_block<true, true>, into_malloc<rans16_dec_o1_x32>},
    };
    for (const Kind &k : kinds) check_kind(k, {0xFFFF});
}

template <int Order>
WrittenStream rans8_kind(StreamRng &rng, uint32_t max_len) {
    return harness::write_rans8(rng, Order, max_len);
}

TEST(WrittenStreams, Rans8DecodesBothOrders) {
    const Kind kinds[] = {
        {"4x8 order 0", 31, 2000, 3000, rans8_kind<0>, rans8_uncompress},
        {"4x8 order 1", 32, 2000, 3000, rans8_kind<1>, rans8_uncompress},
    };
    for (const Kind &k : kinds) check_kind(k, {0xFFFF});
}

#ifdef TESSALOOM_HAVE_RANS32
template <int Order>
WrittenStream rans32_kind(StreamRng &rng, uint32_t max_len) {
    return harness::write_rans32(rng, Order, max_len);
}

template <int Order>
uint8_t *rans32_order(const uint8_t *in, uint32_t in_size, uint32_t *out_size) {
    return rans32_uncompress(in, in_size, out_size, Order);
}

TEST(WrittenStreams, Rans32DecodesBothOrders) {
    const Kind kinds[] = {
        {"32-way order 0", 41, 2000, 3000, rans32_kind<0>, rans32_order<0>},
        {"32-way order 1", 42, 2000, 3000, rans32_kind<1>, rans32_order<1>},
    };
    // Mask 0 selects the scalar kernels, the default the AVX2 ones.
    for (const Kind &k : kinds) check_kind(k, {0xFFFF, 0});
}
#endif

template <int Order, bool Rle>
WrittenStream range_kind(StreamRng &rng, uint32_t max_len) {
    return harness::write_range(rng, Order, Rle, max_len);
}

// The writer runs models of its own: a decoder whose models adapt in any
// other way (increment, halving point, swap rule, run-model choice) decodes
// other bytes or refuses.
TEST(WrittenStreams, RangeDecodesEveryCoder) {
    const Kind kinds[] = {
        {"arithmetic order 0", 51, 1000, 3000, range_kind<0, false>, range_uncompress},
        {"arithmetic order 1", 52, 1000, 3000, range_kind<1, false>, range_uncompress},
        {"arithmetic order 0, runs", 53, 1000, 3000, range_kind<0, true>, range_uncompress},
        {"arithmetic order 1, runs", 54, 1000, 3000, range_kind<1, true>, range_uncompress},
    };
    for (const Kind &k : kinds) check_kind(k, {0xFFFF});
}

}  // namespace
