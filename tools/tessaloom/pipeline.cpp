// The file loops around the library's streaming contexts: read a chunk,
// hand it over, write what comes out, until the input ends.
#include "pipeline.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace tsl {
namespace {

// Bytes read and written per call into the library.  Small pieces stay in
// the processor's cache between the read, the library's copy and the
// write: decoding 400 MB of stored blocks took 87 ms of processor time with
// 64 KiB pieces, 200 ms with 128 KiB to 1 MiB (Zen 3, 512 KiB of L2).
constexpr size_t kChunk = size_t(1) << 16;

std::string io_error(const char *what) { return std::string(what) + ": " + std::strerror(errno); }

bool write_all(std::FILE *out, const void *p, size_t n) { return n == 0 || std::fwrite(p, 1, n, out) == n; }

// Reads up to n bytes; fewer only at the end of the input or on an error.
size_t read_some(std::FILE *in, uint8_t *p, size_t n) { return n ? std::fread(p, 1, n, in) : 0; }

Totals from(const tessaloom_frame_totals &t) { return {t.raw, t.framed, t.blocks, t.threads}; }

struct FreeCstream {
    void operator()(tessaloom_cstream *cs) const { tessaloom_cstream_free(cs); }
};
struct FreeDstream {
    void operator()(tessaloom_dstream *ds) const { tessaloom_dstream_free(ds); }
};

}  // namespace

std::string compress_stream(std::FILE *in, std::FILE *out, const EncodeSettings &settings,
                            const ProgressFn &progress, Totals &totals, FailedStream *failed) {
    FailedStream ignored;
    FailedStream &side = failed ? *failed : ignored;
    side = FailedStream::none;
    std::unique_ptr<tessaloom_cstream, FreeCstream> cs(
        tessaloom_cstream_create(settings.level, settings.block_size, std::max(1, settings.threads)));
    if (!cs) return "out of memory";
    if (!settings.automatic &&
        tessaloom_cstream_set_codec(cs.get(), int(settings.spec.codec), settings.spec.flags) != 0)
        return "codec choice refused";
    std::vector<uint8_t> ibuf(kChunk), obuf(kChunk);
    uint64_t shown_blocks = 0;
    for (;;) {
        const size_t n = read_some(in, ibuf.data(), ibuf.size());
        if (n < ibuf.size() && std::ferror(in)) {
            side = FailedStream::input;
            return io_error("read error");
        }
        const int op = n < ibuf.size() ? TESSALOOM_END : TESSALOOM_CONTINUE;
        tessaloom_inbuf ib{ibuf.data(), n, 0};
        int r;
        do {
            tessaloom_outbuf ob{obuf.data(), obuf.size(), 0};
            r = tessaloom_cstream_compress(cs.get(), &ob, &ib, op);
            if (!write_all(out, ob.dst, ob.pos)) {
                side = FailedStream::output;
                return io_error("write error");
            }
            tessaloom_frame_totals t;
            tessaloom_cstream_totals(cs.get(), &t);
            totals = from(t);
            if (r < 0) {
                side = FailedStream::input;
                return tessaloom_frame_error_text(r);
            }
            if (progress && t.blocks != shown_blocks) {
                shown_blocks = t.blocks;
                progress(totals);
            }
        } while (r == 1);
        if (op == TESSALOOM_END) return {};
    }
}

std::string decompress_stream(std::FILE *in, std::FILE *out, DecodeMode mode, int threads,
                              const ProgressFn &progress, const ListFn &list, Totals &totals,
                              FailedStream *failed, uint64_t memory_limit) {
    FailedStream ignored;
    FailedStream &side = failed ? *failed : ignored;
    side = FailedStream::none;
    std::unique_ptr<tessaloom_dstream, FreeDstream> ds(tessaloom_dstream_create(
        std::max(1, threads), memory_limit == UINT64_MAX ? 0 : memory_limit,
        mode == DecodeMode::list ? TESSALOOM_LIST : TESSALOOM_DECODE));
    if (!ds) return "out of memory";
    if (list) {
        tessaloom_dstream_on_block(
            ds.get(), [](void *ctx, const tessaloom_block_info *b) { (*static_cast<const ListFn *>(ctx))(*b); },
            const_cast<ListFn *>(&list));
    }
    std::vector<uint8_t> ibuf(kChunk), obuf(mode == DecodeMode::list ? 0 : kChunk);
    uint64_t shown_blocks = 0;
    for (;;) {
        const size_t n = read_some(in, ibuf.data(), ibuf.size());
        if (n < ibuf.size() && std::ferror(in)) {
            side = FailedStream::input;
            return io_error("read error");
        }
        const bool last = n < ibuf.size();
        tessaloom_inbuf ib{ibuf.data(), n, 0};
        int r;
        do {
            tessaloom_outbuf ob{obuf.data(), obuf.size(), 0};
            r = tessaloom_dstream_decompress(ds.get(), &ob, &ib, last);
            if (mode == DecodeMode::decode && !write_all(out, ob.dst, ob.pos)) {
                side = FailedStream::output;
                return io_error("write error");
            }
            tessaloom_frame_totals t;
            tessaloom_dstream_totals(ds.get(), &t);
            totals = from(t);
            if (r < 0) {
                side = FailedStream::input;
                std::string why = tessaloom_dstream_message(ds.get());
                if (why.empty()) why = tessaloom_frame_error_text(r);
                // The library names the limit; the program names its option.
                if (r == TESSALOOM_FRAME_EMEMORY && why.find("memory limit") != std::string::npos)
                    why += " (see --memory)";
                return why;
            }
            if (progress && t.blocks != shown_blocks) {
                shown_blocks = t.blocks;
                progress(totals);
            }
        } while (r == 1);
        if (last) return {};
    }
}

}  // namespace tsl
