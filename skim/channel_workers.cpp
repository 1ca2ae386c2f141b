/*
 * Runs numbered jobs in rounds on a standing pool of threads. Start publishes a round under the
 * mutex, Serve's threads wake to it, and they and the caller in Wait draw indices from one atomic
 * counter until busy_ reaches zero.
 */
#include "channel_workers.h"

#include <stdexcept>

namespace keylark::skim {

ChannelWorkers::ChannelWorkers(int threads)
    : workers_(threads >= 1 && threads <= MostThreads ? static_cast<std::size_t>(threads - 1) : 0) {
    if (threads < 1 || threads > MostThreads) throw std::invalid_argument("the threads must be 1 to 64");
    threads_.reserve(workers_);
    for (int t = 1; t < threads; ++t) {
        threads_.emplace_back([this] { Serve(); });
    }
}

ChannelWorkers::~ChannelWorkers() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    start_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void ChannelWorkers::Start(std::size_t count, const std::function<void(std::size_t)>& job) {
    if (threads_.empty()) {
        for (std::size_t i = 0; i < count; ++i) job(i);
        return;
    }
    // A worker may still be reading job_, count_ and next_, so the last round must end before they
    // change.
    Wait();
    {
        const std::lock_guard lock(mutex_);
        job_ = &job;
        count_ = count;
        next_ = 0;
        // Every worker checks in, even one that wakes to find no job left.
        busy_ = workers_;
        ++round_;
    }
    start_.notify_all();
}

void ChannelWorkers::Wait() {
    if (job_ != nullptr) RunShare();
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
    job_ = nullptr;
}

// Jobs not yet taken, one at a time, until none is left.
void ChannelWorkers::RunShare() {
    // With count_ 3, draws of 0, 1 and 2 run; 3 or more ends that thread's share.
    for (std::size_t i = next_.fetch_add(1); i < count_; i = next_.fetch_add(1)) (*job_)(i);
}

void ChannelWorkers::Serve() {
    std::size_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // Comparing rounds catches a start notified while this worker was not yet waiting.
            start_.wait(lock, [&] { return stopping_ || round_ != seen; });
            if (stopping_) return;
            seen = round_;
        }
        RunShare();
        {
            const std::lock_guard lock(mutex_);
            --busy_;
        }
        done_.notify_all();
    }
}

}  // namespace keylark::skim
