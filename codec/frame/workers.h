// The pool of worker threads behind the streaming contexts: jobs run in the
// order they were submitted, each on whichever worker is free, and the
// caller waits for a given job (the oldest, so that output leaves in order).
// With one thread no worker is started: a job runs inside submit(), on the
// calling thread.  Internal to the library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/threads.h"
#include "frame/choose.h"

namespace tessaloom::frame {

// Jobs in flight per thread.  Blocks differ up to tenfold in coding time
// (stored, 4x16, arithmetic), and output leaves in order: while a slow block
// is the oldest, the others can only fill the window behind it.  With 2 per
// thread 8 threads compressed at 5.4x one thread on 168 corpus blocks; with
// 4, 6.4x, as much as 8 separate single-threaded processes managed on the
// same cores (6.8x), for 2 MiB more memory per thread at 1 MiB blocks.
constexpr size_t kWindowPerThread = 4;

// Job slots for a thread count; one thread codes on the calling thread, one
// job at a time.
inline size_t window_size(int threads) { return threads <= 1 ? 1 : kWindowPerThread * size_t(threads); }

// What a job's work may reuse from one job to the next on the same thread:
// the order-1 counters of the codec choice (see Order1Counts).  A plain
// object of the worker's own, not a thread_local: in the Windows (MinGW)
// build a thread's emulated TLS block can be freed before its thread_local
// destructors run.
struct WorkerScratch {
    Order1Counts o1;
};

struct Job {
    void (*run)(Job *job, WorkerScratch &scratch) = nullptr;
    Job *next = nullptr;  // the queue's link
    bool done = false;    // under the pool's lock when there are workers
};

class Workers {
public:
    Workers() = default;
    ~Workers() { stop(); }
    Workers(const Workers &) = delete;
    Workers &operator=(const Workers &) = delete;

    // Starts `threads` workers (none for 1).  False when memory or a thread
    // is refused; the pool is then stopped (and usable with one thread).
    bool start(int threads);
    // Finishes the jobs submitted, then ends the workers.
    void stop();

    void submit(Job *job);
    // Waits until the job has run.
    void wait(Job *job);
    // Whether the job has run, without waiting.
    bool finished(Job *job);

private:
    struct Worker {
        Thread thread;
        WorkerScratch scratch;
        Workers *pool = nullptr;
    };
    static void loop(void *worker);

    Worker *workers_ = nullptr;
    int count_ = 0;
    WorkerScratch own_;  // for jobs run on the calling thread
    Mutex m_;
    CondVar ready_, finished_;
    Job *head_ = nullptr, *tail_ = nullptr;
    bool stop_ = false;
};

}  // namespace tessaloom::frame
