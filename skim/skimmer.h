// The whole band at once: the channelizer and the band survey take every
// sample; each keyed peak the survey finds gets a channel of its own, decoded
// until it has been silent a while; stretches of text, callsigns given out
// and the channels' comings and goings go to the sink as they happen. With
// more than one thread, the channels of one hop are decoded while the next
// hop's samples are taken, and reported at the next hop (21 ms on).
// Everything is allocated when it is made.
#pragma once

#include <complex>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "adaptive/sign_table.h"
#include "skim/band_survey.h"
#include "skim/channel_decoder.h"
#include "skim/channel_workers.h"
#include "skim/channelizer.h"
#include "skim/signal_channel.h"
#include "skim/skim_events.h"
#include "skim/spot_filter.h"
#include "skim/tick_ring.h"

namespace keylark::skim {

struct SkimSettings {
    int SampleRate = 48000;  // a multiple of 2000 Hz
    bool Iq = false;         // I/Q: the band is centred on 0 Hz
    double RespotSeconds = 600.0;
    // At most this many signals decoded at once; 0: as many as the band
    // holds (Skimmer::BandChannels).
    std::size_t MaxChannels = 0;
    int Threads = 1;
    adaptive::SignReading Signs = adaptive::SignReading::Punctuation;
};

// Settings the skimmer cannot work with, in a message that names the setting.
// What its parts throw otherwise (std::invalid_argument) is a fault of the
// program, not of what it was given.
class SettingsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Throws SettingsError for a rate, a thread count or a time between spots
// the skimmer cannot use.
void CheckSettings(const SkimSettings& settings);

class Skimmer {
  public:
    // Throws SettingsError, as CheckSettings does.
    Skimmer(const SkimSettings& settings, SkimEventSink& sink);
    ~Skimmer();
    Skimmer(const Skimmer&) = delete;
    Skimmer& operator=(const Skimmer&) = delete;

    // Samples at the settings' rate: I/Q, or real audio with 0 for Q.
    void Feed(std::span<const std::complex<float>> samples);
    // The end of the input: every channel's text is written and the channel closed.
    void Flush();

    // Called after each hop of the survey (the waterfall's rows).
    using HopObserver = std::function<void(const BandSurvey& survey, double timeSeconds)>;
    void ObserveHops(HopObserver observer) { hopObserver_ = std::move(observer); }

    std::size_t ActiveChannels() const { return active_.size(); }
    std::size_t PoolChannels() const { return pool_.size(); }
    // The most signals the band can hold at once: its width over the closest
    // spacing at which a new signal gets a channel of its own.
    std::size_t BandChannels() const;
    const BandSurvey& Survey() const { return survey_; }

  private:
    void OnHop();
    void ReportDecoded();
    void FollowChannels();
    void OpenChannels();
    void RetireChannels();
    void SortByFrequency();
    std::vector<SignalChannel*>::const_iterator FirstFrom(double hz) const;
    void Retire(std::size_t activeIndex);
    void Report(SignalChannel& channel);
    std::size_t BankOf(double frequencyHz) const;
    double TickBandNoise(double frequencyHz) const;

    SkimSettings settings_;
    SkimEventSink& sink_;
    Channelizer channelizer_;
    BandSurvey survey_;
    TickRing ring_;
    ChannelFilter filter_;
    adaptive::SignTable table_;
    SpotFilter spots_;
    ChannelWorkers workers_;
    std::vector<std::unique_ptr<SignalChannel>> pool_;
    std::vector<SignalChannel*> free_;
    std::vector<SignalChannel*> active_;
    std::vector<SignalChannel*> byFrequency_;  // the active channels, lowest first
    std::function<void(std::size_t)> decodeJob_;
    HopObserver hopObserver_;
    std::int64_t samples_ = 0;
    int hop_ = 0;
    int nextId_ = 1;
    // The round of decoding running: by active channel, whether its signal
    // is present, and the ticks it may read.
    std::vector<char> present_;
    std::int64_t decodeOldest_ = 0, decodeUpTo_ = 0;
};

}  // namespace keylark::skim
