#include "channel_workers.h"

#include <stdexcept>

namespace keylark::skim {

ChannelWorkers::ChannelWorkers(int threads)
    : workers_(threads >= 1 && threads <= MostThreads ? static_cast<std::size_t>(threads - 1) : 0) {
    if (threads < 1 || threads > MostThreads) throw std::invalid_argument("the threads must be 1 to 64");
    threads_.reserve(workers_);
    for (int t = 1; t < threads; ++t) {
        threads_.emplace_back([this, t] { Serve(static_cast<std::size_t>(t - 1)); });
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
    Wait();
    {
        const std::lock_guard lock(mutex_);
        job_ = &job;
        count_ = count;
        busy_ = workers_;
        ++round_;
    }
    start_.notify_all();
}

void ChannelWorkers::Wait() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
}

void ChannelWorkers::Serve(std::size_t worker) {
    std::size_t seen = 0;
    for (;;) {
        const std::function<void(std::size_t)>* job = nullptr;
        std::size_t count = 0;
        {
            std::unique_lock lock(mutex_);
            start_.wait(lock, [&] { return stopping_ || round_ != seen; });
            if (stopping_) return;
            seen = round_;
            job = job_;
            count = count_;
        }
        for (std::size_t i = worker; i < count; i += workers_) (*job)(i);
        {
            const std::lock_guard lock(mutex_);
            --busy_;
        }
        done_.notify_all();
    }
}

}  // namespace keylark::skim
