// The pool.  One lock guards the queue, the stop flag and every job's done
// flag; workers sleep on `ready_` while the queue is empty, the caller on
// `finished_` while the job it waits for runs.  Every job is on its own
// (the caller submits a job only once its buffers are filled, and reads
// them only after done), so the lock is held only around the queue and the
// flags, never while a job runs.
#include "frame/workers.h"

#include <cstdlib>
#include <new>

namespace tessaloom::frame {

bool Workers::start(int threads) {
    if (threads <= 1) return true;
    workers_ = static_cast<Worker *>(std::calloc(size_t(threads), sizeof(Worker)));
    if (!workers_) return false;
    for (int i = 0; i < threads; ++i) {
        Worker *w = new (&workers_[i]) Worker();
        w->pool = this;
        if (!thread_start(w->thread, loop, w)) {
            w->~Worker();
            stop();
            return false;
        }
        count_ = i + 1;
    }
    return true;
}

void Workers::stop() {
    if (!workers_) return;
    {
        LockGuard g(m_);
        stop_ = true;
    }
    ready_.broadcast();
    for (int i = 0; i < count_; ++i) {
        thread_join(workers_[i].thread);
        workers_[i].~Worker();
    }
    std::free(workers_);
    workers_ = nullptr;
    count_ = 0;
    stop_ = false;
}

void Workers::submit(Job *job) {
    job->next = nullptr;
    if (!workers_) {
        job->done = false;
        job->run(job, own_);
        job->done = true;
        return;
    }
    {
        LockGuard g(m_);
        job->done = false;
        if (tail_) tail_->next = job;
        else head_ = job;
        tail_ = job;
    }
    ready_.signal();
}

void Workers::wait(Job *job) {
    if (!workers_) return;
    LockGuard g(m_);
    while (!job->done) finished_.wait(m_);
}

bool Workers::finished(Job *job) {
    if (!workers_) return job->done;
    LockGuard g(m_);
    return job->done;
}

void Workers::loop(void *arg) {
    Worker *self = static_cast<Worker *>(arg);
    Workers *pool = self->pool;
    for (;;) {
        Job *job;
        {
            LockGuard g(pool->m_);
            while (!pool->stop_ && !pool->head_) pool->ready_.wait(pool->m_);
            if (!pool->head_) return;  // stopping, and nothing left to run
            job = pool->head_;
            pool->head_ = job->next;
            if (!pool->head_) pool->tail_ = nullptr;
        }
        job->run(job, self->scratch);
        {
            LockGuard g(pool->m_);
            job->done = true;
        }
        pool->finished_.broadcast();
    }
}

}  // namespace tessaloom::frame
