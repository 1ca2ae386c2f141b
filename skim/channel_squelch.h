// A channel's squelch, with the adaptive engine's meaning: nothing is
// printed while the marks do not stand clearly over the channel's own noise.
// Both are read from the channel's narrow envelope over the last four
// seconds, whatever decides its keying: the noise from the quietest tenth of
// it (the gaps), the marks from what stands 6 dB over that, with the noise
// taken out. The squelch opens at 9 dB and closes under 8 dB, as the
// engine's does; without marks to judge (a pause, noise alone, which is
// that far over itself under 2 % of the time) it stays as it was.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace keylark::skim {

class ChannelSquelch {
  public:
    // A new signal: what was heard before is forgotten, and the squelch is shut.
    void Reset();
    // The channel's envelope (its amplitude) at each tick.
    void Push(double envelope);
    // Whether a second of envelope has been heard, enough to judge by.
    bool Judging() const { return count_ >= LeastTakes; }
    // Judged from the recent envelope, afresh every quarter second; shut
    // until it is judging.
    bool Open();
    // The marks over the noise's RMS, in dB (as the engine's clarity); no
    // value without enough marks.
    std::optional<double> MarksOverNoiseDb() const;

  private:
    static constexpr int TicksATake = 4;
    static constexpr std::size_t Takes = 1000;  // 4 s
    static constexpr std::size_t Bins = 400;    // 0.5 dB each
    static constexpr std::size_t LeastTakes = 250;
    // Judged afresh once a quarter of a second more has been heard: over
    // four seconds a judgement moves little from one round to the next.
    static constexpr int JudgeEveryTakes = 64;
    double Quantile(double share) const;
    static double BinPower(std::size_t bin);

    std::array<std::uint16_t, Takes> taken_{};
    std::array<std::uint16_t, Bins> counts_{};  // at most Takes each
    std::size_t count_ = 0, next_ = 0;
    int sinceTake_ = 0;
    int sinceJudged_ = JudgeEveryTakes;
    bool open_ = false;
};

}  // namespace keylark::skim
