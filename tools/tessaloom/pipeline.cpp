// The block pipeline.  The calling thread reads blocks and hands them to
// the workers through a window of job slots; it then waits for the oldest
// job and writes it.  The window holds kWindowPerThread x threads jobs, so
// every worker has a block ready while the oldest one is written, and
// reading stops while the window is full (the bound on memory).  Because
// jobs are written strictly in the order they were read and each block is
// coded on its own, the output does not depend on the thread count.  With
// one thread the jobs run on the calling thread and no worker is started.
#include "pipeline.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "block_reader.h"
#include "checksum.h"
#include "choose.h"

namespace tsl {
namespace {

// A job's work gets the order-1 counters of the thread running it (see
// Order1Counts), a plain object of the worker's own scope.  Not a
// thread_local: in the Windows (MinGW) build a thread's emulated TLS block
// can be freed before its thread_local destructors run, and a worker that
// exited then destroyed its counters out of freed memory (an access
// violation seen under Wine with 8 threads).
struct Job {
    std::function<void(Order1Counts &)> work;
    bool done = false;
};

// A fixed set of workers running jobs in the order they were submitted.
class Workers {
public:
    explicit Workers(int threads) {
        if (threads > 1)
            for (int i = 0; i < threads; ++i) pool_.emplace_back([this] { loop(); });
    }
    ~Workers() {
        {
            std::lock_guard<std::mutex> g(m_);
            stop_ = true;
        }
        ready_.notify_all();
        for (auto &t : pool_) t.join();
    }
    void submit(Job *job) {
        if (pool_.empty()) {
            job->work(counts_);
            job->done = true;
            return;
        }
        {
            std::lock_guard<std::mutex> g(m_);
            queue_.push_back(job);
        }
        ready_.notify_one();
    }
    void wait(Job *job) {
        std::unique_lock<std::mutex> g(m_);
        finished_.wait(g, [job] { return job->done; });
    }

private:
    void loop() {
        Order1Counts counts;
        for (;;) {
            Job *job;
            {
                std::unique_lock<std::mutex> g(m_);
                ready_.wait(g, [this] { return stop_ || !queue_.empty(); });
                if (queue_.empty()) return;
                job = queue_.front();
                queue_.pop_front();
            }
            job->work(counts);
            {
                std::lock_guard<std::mutex> g(m_);
                job->done = true;
            }
            finished_.notify_all();
        }
    }
    std::vector<std::thread> pool_;
    Order1Counts counts_;  // for jobs run on the calling thread
    std::deque<Job *> queue_;
    std::mutex m_;
    std::condition_variable ready_, finished_;
    bool stop_ = false;
};

// Jobs in flight per thread.  Blocks differ up to tenfold in coding time
// (stored, 4x16, arithmetic), and output leaves in order: while a slow block
// is the oldest, the others can only fill the window behind it.  With 2 per
// thread 8 threads compressed at 5.4x one thread on 168 corpus blocks; with
// 4, 6.4x, as much as 8 separate single-threaded processes managed on the
// same cores (6.8x), for 2 MiB more memory per thread at 1 MiB blocks.
constexpr size_t kWindowPerThread = 4;

// Job slots for a thread count; one thread codes on the calling thread, one
// job at a time.
size_t window_size(int threads) { return threads == 1 ? 1 : kWindowPerThread * size_t(threads); }

}  // namespace

uint64_t decode_memory(int threads, uint32_t block_size) {
    return uint64_t(window_size(std::max(1, threads))) * 2 * block_size;
}

int threads_within(uint64_t limit, int threads, uint32_t block_size) {
    for (int t = std::max(1, threads); t >= 1; --t)
        if (decode_memory(t, block_size) <= limit) return t;
    return 0;
}

namespace {

std::string io_error(const char *what) { return std::string(what) + ": " + std::strerror(errno); }

bool write_all(std::FILE *out, const void *p, size_t n) { return n == 0 || std::fwrite(p, 1, n, out) == n; }

// Reads up to n bytes; fewer only at the end of the input or on an error.
size_t read_some(std::FILE *in, uint8_t *p, size_t n) { return n ? std::fread(p, 1, n, in) : 0; }

// Reads exactly n bytes into v, growing it as data arrive so that a record
// announcing more than the input holds costs no more memory than the input.
bool read_exact(std::FILE *in, std::vector<uint8_t> &v, size_t n) {
    constexpr size_t kStep = size_t(16) << 20;
    v.clear();
    while (v.size() < n) {
        const size_t at = v.size(), want = std::min(kStep, n - at);
        v.resize(at + want);
        if (read_some(in, v.data() + at, want) != want) return false;
    }
    return true;
}

struct EncodeJob : Job {
    std::vector<uint8_t> raw, coded, fastq;
    uint32_t n = 0;
    BlockRecord rec;
};

}  // namespace

std::string compress_stream(std::FILE *in, std::FILE *out, const EncodeSettings &settings,
                            const ProgressFn &progress, Totals &totals, FailedStream *failed) {
    FailedStream ignored;
    FailedStream &side = failed ? *failed : ignored;
    side = FailedStream::none;
    const int threads = std::max(1, settings.threads);
    const size_t window = window_size(threads);
    // The format from a look at the first block's worth (at the FASTQ
    // block size unless -B says otherwise), before the header gives the
    // block size.
    BlockReader reader(in);
    bool fastq = settings.format == Format::fastq;
    if (settings.format == Format::automatic && settings.automatic) {
        if (!reader.fill(settings.block_size_set ? settings.block_size : kFastqBlockSize)) {
            side = FailedStream::input;
            return io_error("read error");
        }
        fastq = starts_with_fastq(reader.data(), reader.size(), reader.at_end());
    }
    const uint32_t block_size = fastq && !settings.block_size_set ? kFastqBlockSize : settings.block_size;
    // Automatic: the smaller of the two; --format=fastq: the transform
    // wherever it takes the block.
    const bool compare = settings.format == Format::automatic;
    uint8_t head[kFileHeaderSize];
    write_file_header(head, block_size);
    if (!write_all(out, head, sizeof head)) {
        side = FailedStream::output;
        return io_error("write error");
    }
    totals.framed += sizeof head;

    std::vector<std::unique_ptr<EncodeJob>> slots(window);
    for (auto &s : slots) s = std::make_unique<EncodeJob>();
    std::deque<EncodeJob *> flight;
    size_t next_slot = 0;
    bool at_end = false;
    std::string failure;
    Workers workers(threads);
    for (;;) {
        while (!at_end && flight.size() < window) {
            EncodeJob *job = slots[next_slot].get();
            next_slot = (next_slot + 1) % window;
            if (!reader.next(job->raw, block_size, fastq)) {
                at_end = true;
                failure = io_error("read error");
                side = FailedStream::input;
                break;
            }
            job->n = uint32_t(job->raw.size());
            if (job->n == 0) {
                at_end = true;
                break;
            }
            job->done = false;
            job->work = [job, &settings, fastq, compare](Order1Counts &o1) {
                BlockRecord rec;
                const bool transformed =
                    fastq && encode_fastq(job->raw.data(), job->n, settings.level, job->fastq, rec);
                if (!transformed || compare) {
                    const Spec spec = settings.automatic ? choose_for_level(job->raw.data(), job->n, settings.level,
                                                                            o1, job->coded)
                                                         : settings.spec;
                    encode_block(job->raw.data(), job->n, spec, job->coded, job->rec);
                }
                if (transformed && (!compare || rec.coded_size < job->rec.coded_size)) {
                    job->rec = rec;
                    job->coded.swap(job->fastq);
                }
            };
            workers.submit(job);
            flight.push_back(job);
        }
        if (flight.empty()) break;
        EncodeJob *job = flight.front();
        flight.pop_front();
        workers.wait(job);
        if (!failure.empty()) continue;  // drain the workers, write nothing more
        uint8_t rec[kRecordSize];
        write_block_record(rec, job->rec);
        if (!write_all(out, rec, sizeof rec) || !write_all(out, job->coded.data(), job->coded.size())) {
            failure = io_error("write error");
            side = FailedStream::output;
            at_end = true;
            continue;
        }
        totals.raw += job->n;
        totals.framed += sizeof rec + job->coded.size();
        ++totals.blocks;
        if (progress) progress(totals);
    }
    if (!failure.empty()) return failure;
    uint8_t end[kRecordSize];
    write_end_record(end, {totals.blocks, totals.raw});
    if (!write_all(out, end, sizeof end)) {
        side = FailedStream::output;
        return io_error("write error");
    }
    totals.framed += sizeof end;
    return {};
}

namespace {

struct DecodeJob : Job {
    BlockRecord rec;
    std::vector<uint8_t> coded, raw;
    std::string error;
    uint64_t index = 0, offset = 0;
};

std::string at_block(uint64_t index, uint64_t offset, const std::string &what) {
    return "block " + std::to_string(index) + " (record at byte " + std::to_string(offset) + "): " + what;
}

}  // namespace

std::string decompress_stream(std::FILE *in, std::FILE *out, DecodeMode mode, int threads,
                              const ProgressFn &progress, const ListFn &list, Totals &totals,
                              FailedStream *failed, uint64_t memory_limit) {
    if (failed) *failed = FailedStream::none;
    bool write_failed = false;  // else every failure concerns the input
    threads = std::max(1, threads);
    // The jobs in flight at most, set again by each frame's block size.
    size_t window = window_size(threads);
    std::vector<std::unique_ptr<DecodeJob>> slots(window);
    for (auto &s : slots) s = std::make_unique<DecodeJob>();
    std::deque<DecodeJob *> flight;
    size_t next_slot = 0;
    Workers workers(mode == DecodeMode::list ? 1 : threads);

    std::string failure;  // the first problem met while reading
    uint64_t offset = 0, frames = 0;
    uint32_t block_size = 0, frame_block_size = 0;
    uint64_t frame_blocks = 0, frame_raw = 0;
    bool in_frame = false, finished = false;

    // Writes the oldest job; false (with `failure` set) when it failed.
    auto retire = [&]() -> bool {
        DecodeJob *job = flight.front();
        flight.pop_front();
        workers.wait(job);
        if (!job->error.empty()) {
            failure = job->error;
            return false;
        }
        if (mode == DecodeMode::decode && !write_all(out, job->raw.data(), job->rec.raw_size)) {
            failure = io_error("write error");
            write_failed = true;
            return false;
        }
        totals.raw += job->rec.raw_size;
        totals.framed += kRecordSize + job->rec.coded_size;
        ++totals.blocks;
        if (progress) progress(totals);
        return true;
    };

    std::string problem;  // a reading problem, reported after the jobs before it
    while (problem.empty() && !finished) {
        if (!in_frame) {
            uint8_t head[kFileHeaderSize];
            const size_t got = read_some(in, head, sizeof head);
            if (got == 0 && frames > 0 && !std::ferror(in)) {
                finished = true;
                break;
            }
            const std::string where = frames ? "after the end record at byte " + std::to_string(offset) + ": " : "";
            if (std::ferror(in)) problem = io_error("read error");
            else if (got == 0) problem = "empty input: not a tessaloom stream";
            else if (got < 4 || std::memcmp(head, kMagic, 4) != 0)
                problem = where + (frames ? "trailing data that is not a tessaloom stream"
                                          : "not a tessaloom stream (wrong magic number)");
            else if (got < sizeof head) problem = where + "truncated file header";
            else if (std::string e = parse_file_header(head, block_size); !e.empty()) problem = where + e;
            if (!problem.empty()) break;
            if (mode != DecodeMode::list && block_size != frame_block_size) {
                // A frame header claims its block size for a few bytes: the
                // claim is weighed before any block is allocated.  The jobs
                // of the frame before are finished and their buffers freed,
                // so that two frames' buffers never add up.
                const int fit = threads_within(memory_limit, threads, block_size);
                if (fit == 0) {
                    problem = where + "frame of " + std::to_string(block_size) + "-byte blocks needs " +
                              std::to_string(decode_memory(1, block_size) >> 20) +
                              " MiB, more than the memory limit of " + std::to_string(memory_limit >> 20) +
                              " MiB (see --memory)";
                    break;
                }
                while (!flight.empty())
                    if (!retire()) break;
                if (!failure.empty()) break;
                for (auto &slot : slots) {
                    slot->coded = {};
                    slot->raw = {};
                }
                window = window_size(fit);
                if (totals.fewest_threads == 0 || fit < totals.fewest_threads) totals.fewest_threads = fit;
                next_slot = 0;
                frame_block_size = block_size;
            }
            offset += sizeof head;
            totals.framed += sizeof head;
            in_frame = true;
            frame_blocks = frame_raw = 0;
            ++frames;
            continue;
        }
        uint8_t rec[kRecordSize];
        const size_t got = read_some(in, rec, sizeof rec);
        const uint64_t index = totals.blocks + flight.size();
        if (got < sizeof rec) {
            if (std::ferror(in)) problem = io_error("read error");
            else if (got == 0 && index == 0) problem = "stream ends before its first block, without an end record";
            else if (got == 0)
                problem = "stream ends after block " + std::to_string(index - 1) + " without an end record";
            else problem = at_block(index, offset, "truncated record");
            break;
        }
        bool is_end = false;
        BlockRecord b;
        EndRecord e;
        if (std::string err = parse_record(rec, block_size, is_end, b, e); !err.empty()) {
            problem = at_block(index, offset, err);
            break;
        }
        if (is_end) {
            if (e.blocks != frame_blocks || e.total != frame_raw)
                problem = "end record at byte " + std::to_string(offset) + " announces " + std::to_string(e.blocks) +
                          " blocks of " + std::to_string(e.total) + " bytes, the frame holds " +
                          std::to_string(frame_blocks) + " blocks of " + std::to_string(frame_raw) + " bytes";
            offset += sizeof rec;
            totals.framed += sizeof rec;
            in_frame = false;
            continue;
        }
        if (flight.size() == window && !retire()) break;
        DecodeJob *job = slots[next_slot].get();
        next_slot = (next_slot + 1) % window;
        job->rec = b;
        job->index = index;
        job->offset = offset;
        job->error.clear();
        if (!read_exact(in, job->coded, b.coded_size)) {
            problem = std::ferror(in) ? io_error("read error") : at_block(index, offset, "truncated coded data");
            break;
        }
        if (list) list(index, offset, b);
        offset += sizeof rec + b.coded_size;
        ++frame_blocks;
        frame_raw += b.raw_size;
        job->done = false;
        if (mode == DecodeMode::list) {
            job->work = [](Order1Counts &) {};
        } else {
            job->work = [job](Order1Counts &) {
                job->raw.resize(job->rec.raw_size);
                std::string err = decode_block(job->rec, job->coded.data(), job->raw.data());
                if (!err.empty()) job->error = at_block(job->index, job->offset, err);
            };
        }
        workers.submit(job);
        flight.push_back(job);
    }
    // Jobs read before a problem come first: their failure is the earlier one.
    while (!flight.empty() && failure.empty())
        if (!retire()) break;
    while (!flight.empty()) {
        workers.wait(flight.front());
        flight.pop_front();
    }
    if (failed && !(failure.empty() && problem.empty()))
        *failed = write_failed && !failure.empty() ? FailedStream::output : FailedStream::input;
    if (!failure.empty()) return failure;
    return problem;
}

}  // namespace tsl
