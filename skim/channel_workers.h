// Threads that decode the channels side by side: each round, the channels
// are dealt out in turn to the threads (the caller's among them), and the
// round ends when all are done. One thread runs everything itself.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace keylark::skim {

class ChannelWorkers {
  public:
    // Throws std::invalid_argument unless 1 to 64 threads.
    explicit ChannelWorkers(int threads);
    ~ChannelWorkers();
    ChannelWorkers(const ChannelWorkers&) = delete;
    ChannelWorkers& operator=(const ChannelWorkers&) = delete;

    // Calls job(i) for every i below count, and returns when all have run.
    void Run(std::size_t count, const std::function<void(std::size_t)>& job);

  private:
    void Serve(std::size_t worker);
    void Share(std::size_t worker);

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable start_, done_;
    const std::function<void(std::size_t)>* job_ = nullptr;
    std::size_t count_ = 0;
    std::size_t round_ = 0;
    std::size_t busy_ = 0;
    bool stopping_ = false;
};

}  // namespace keylark::skim
