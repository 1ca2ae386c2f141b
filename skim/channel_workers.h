// Threads that decode the channels while the caller goes on with the next
// stretch of input: each round, the workers (one thread fewer than asked
// for) take the channels one at a time, the next not yet taken, and the
// caller, once it has taken the next stretch, takes them too until none is
// left and waits for the round before it touches the channels again. One
// thread runs each round at once, itself.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace keylark::skim {

class ChannelWorkers {
  public:
    static constexpr int MostThreads = 64;

    // Throws std::invalid_argument unless 1 to MostThreads threads.
    explicit ChannelWorkers(int threads);
    ~ChannelWorkers();
    ChannelWorkers(const ChannelWorkers&) = delete;
    ChannelWorkers& operator=(const ChannelWorkers&) = delete;

    // Starts job(i) for every i below count; job must live until Wait().
    void Start(std::size_t count, const std::function<void(std::size_t)>& job);
    // Decodes what is left of the round started last, and returns when it
    // has all run (at once if none is running).
    void Wait();

  private:
    void Serve();
    void RunShare();

    const std::size_t workers_;  // threads besides the caller's
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable start_, done_;
    const std::function<void(std::size_t)>* job_ = nullptr;
    std::size_t count_ = 0;
    std::atomic<std::size_t> next_{0};  // the next job not yet taken
    std::size_t round_ = 0;
    std::size_t busy_ = 0;
    bool stopping_ = false;
};

}  // namespace keylark::skim
