#include "channel_workers.h"

#include <stdexcept>

namespace keylark::skim {

namespace {

constexpr int MostThreads = 64;

}  // namespace

ChannelWorkers::ChannelWorkers(int threads) {
    if (threads < 1 || threads > MostThreads) throw std::invalid_argument("the threads must be 1 to 64");
    for (int t = 1; t < threads; ++t) {
        threads_.emplace_back([this, t] { Serve(static_cast<std::size_t>(t)); });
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

void ChannelWorkers::Run(std::size_t count, const std::function<void(std::size_t)>& job) {
    if (threads_.empty()) {
        for (std::size_t i = 0; i < count; ++i) job(i);
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        job_ = &job;
        count_ = count;
        busy_ = threads_.size();
        ++round_;
    }
    start_.notify_all();
    Share(0);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
    job_ = nullptr;
}

void ChannelWorkers::Share(std::size_t worker) {
    const std::size_t stride = threads_.size() + 1;
    for (std::size_t i = worker; i < count_; i += stride) (*job_)(i);
}

void ChannelWorkers::Serve(std::size_t worker) {
    std::size_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            start_.wait(lock, [&] { return stopping_ || round_ != seen; });
            if (stopping_) return;
            seen = round_;
        }
        Share(worker);
        {
            const std::lock_guard lock(mutex_);
            --busy_;
        }
        done_.notify_one();
    }
}

}  // namespace keylark::skim
