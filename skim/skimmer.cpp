#include "skimmer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace keylark::skim {

namespace {

// A signal is present while the survey has seen it active within the last 1.5 s
// (a word gap at 12 WPM is 0.7 s); after 10 s without keying its channel
// closes, though a sweep passing now and then has made it active.
constexpr double PresentSeconds = 1.5;
constexpr double RetireSeconds = 10.0;
// A peak within 41 Hz of a channel is that channel's signal, drifting; two
// channels closer than 23.4 Hz (two of the survey's bins at 48 kHz) are one
// signal, and the newer goes.
constexpr double ClaimHz = 41.0;
constexpr double DuplicateHz = 23.4;
// Drift is followed a quarter of the way each hop.
constexpr double DriftWeight = 0.25;
// A new channel starts decoding this long before the survey first saw its
// signal on, so its first mark is not cut.
constexpr std::int64_t LeadInTicks = 100;
constexpr std::int64_t RoundMarginTicks = 64;

int HopsIn(double seconds, const BandSurvey& survey, int sampleRate) {
    return static_cast<int>(std::lround(seconds * sampleRate / static_cast<double>(survey.HopSamples())));
}

const SkimSettings& Checked(const SkimSettings& settings) {
    CheckSettings(settings);
    return settings;
}

}  // namespace

void CheckSettings(const SkimSettings& settings) {
    if (!Channelizer::Accepts(settings.SampleRate)) {
        throw SettingsError("cannot skim at " + std::to_string(settings.SampleRate) +
                            " Hz: the channels need a multiple of 2000 Hz with no prime factor above 5");
    }
    if (settings.Threads < 1 || settings.Threads > ChannelWorkers::MostThreads) {
        throw SettingsError("cannot skim on " + std::to_string(settings.Threads) + " threads: 1 to " +
                            std::to_string(ChannelWorkers::MostThreads));
    }
    if (!(settings.RespotSeconds >= 0.0)) {
        throw SettingsError("the time before a call is spotted again must be 0 or more");
    }
}

// The settings are checked before any part is made of them.
Skimmer::Skimmer(const SkimSettings& settings, SkimEventSink& sink)
    : settings_(Checked(settings)),
      sink_(sink),
      channelizer_(settings.SampleRate),
      survey_(settings.SampleRate, settings.Iq),
      ring_(channelizer_.Count()),
      table_(settings.Signs),
      spots_(settings.RespotSeconds),
      workers_(settings.Threads) {
    const std::size_t band = BandChannels();
    const std::size_t channels = settings.MaxChannels == 0 ? band : std::min(settings.MaxChannels, band);
    pool_.reserve(channels);
    free_.reserve(channels);
    active_.reserve(channels);
    byFrequency_.reserve(channels);
    present_.reserve(channels);
    for (std::size_t i = 0; i < channels; ++i) {
        pool_.push_back(std::make_unique<SignalChannel>(filter_, table_));
        free_.push_back(pool_.back().get());
    }
    decodeJob_ = [this](std::size_t i) {
        active_[i]->Decode(ring_, decodeOldest_, decodeUpTo_, present_[i] != 0);
    };
}

std::size_t Skimmer::BandChannels() const {
    return static_cast<std::size_t>(
        std::ceil(static_cast<double>(survey_.Layout().Count) * survey_.Layout().BinHz / ClaimHz));
}

// A round of decoding still running reads the channels about to go.
Skimmer::~Skimmer() {
    workers_.Wait();
}

void Skimmer::Feed(std::span<const std::complex<float>> samples) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        channelizer_.Feed(samples.subspan(i, 1),
                          [this](std::span<const std::complex<float>> tick) { ring_.Push(tick); });
        ++samples_;
        if (survey_.Push(samples[i])) OnHop();
    }
}

void Skimmer::Flush() {
    // Silence through the filters and the key decisions' look-ahead.
    const std::vector<std::complex<float>> silence(static_cast<std::size_t>(settings_.SampleRate) / 2);
    Feed(silence);
    ReportDecoded();
    while (!active_.empty()) Retire(active_.size() - 1);
}

// The last round's events, once it has run, and the channels gone silent.
void Skimmer::ReportDecoded() {
    workers_.Wait();
    for (SignalChannel* channel : active_) Report(*channel);
    RetireChannels();
}

std::size_t Skimmer::BankOf(double frequencyHz) const {
    const auto count = static_cast<long long>(channelizer_.Count());
    const long long k = std::llround(frequencyHz / ChannelSpacingHz);
    return static_cast<std::size_t>(((k % count) + count) % count);
}

double Skimmer::TickBandNoise(double frequencyHz) const {
    const double perSample = survey_.NoisePowerNear(survey_.BinOf(frequencyHz));
    return perSample * TickRate / settings_.SampleRate;
}

void Skimmer::OnHop() {
    ReportDecoded();
    ++hop_;
    FollowChannels();
    OpenChannels();
    present_.resize(active_.size());
    const int presentHops = HopsIn(PresentSeconds, survey_, settings_.SampleRate);
    for (std::size_t i = 0; i < active_.size(); ++i) {
        present_[i] = hop_ - active_[i]->LastOnHop <= presentHops ? 1 : 0;
    }
    // The ring's oldest ticks are overwritten while the round runs: it keeps
    // clear of them by more than a hop.
    decodeUpTo_ = ring_.Count();
    decodeOldest_ = std::max<std::int64_t>(0, decodeUpTo_ - static_cast<std::int64_t>(TickRing::Ticks) + RoundMarginTicks);
    workers_.Start(active_.size(), decodeJob_);
    if (hopObserver_) hopObserver_(survey_, static_cast<double>(samples_) / settings_.SampleRate);
}

// Each channel's signal: active now, and drifted to a peak near it (the
// lowest within 41 Hz; the peaks come lowest first).
void Skimmer::FollowChannels() {
    const auto peaks = survey_.Peaks();
    for (SignalChannel* channel : active_) {
        const std::size_t bin = survey_.BinOf(channel->FrequencyHz());
        for (std::size_t b = bin == 0 ? 0 : bin - 1; b <= bin + 1 && b < survey_.Layout().Count; ++b) {
            if (survey_.ActiveNow(b)) channel->LastOnHop = hop_;
            if (survey_.Keyed(b)) channel->LastKeyedHop = hop_;
        }
        const auto peak = std::lower_bound(peaks.begin(), peaks.end(), channel->FrequencyHz() - ClaimHz,
                                           [](const SignalPeak& p, double hz) { return p.FrequencyHz < hz; });
        if (peak != peaks.end() && peak->FrequencyHz - channel->FrequencyHz() <= ClaimHz) {
            const double f = channel->FrequencyHz() + DriftWeight * (peak->FrequencyHz - channel->FrequencyHz());
            const std::size_t bank = BankOf(f);
            channel->Retune(f, bank, Channelizer::CentreHz(bank, channelizer_.Count()));
        }
        channel->SetNoise(TickBandNoise(channel->FrequencyHz()));
    }
}

void Skimmer::SortByFrequency() {
    byFrequency_.assign(active_.begin(), active_.end());
    std::sort(byFrequency_.begin(), byFrequency_.end(), [](const SignalChannel* a, const SignalChannel* b) {
        return a->FrequencyHz() < b->FrequencyHz();
    });
}

// The first channel at hz or above.
std::vector<SignalChannel*>::const_iterator Skimmer::FirstFrom(double hz) const {
    return std::lower_bound(byFrequency_.begin(), byFrequency_.end(), hz,
                            [](const SignalChannel* c, double f) { return c->FrequencyHz() < f; });
}

// A peak no channel has claimed gets one. The peaks come lowest first, so
// of the channels opened here only the last can be within 41 Hz of the next.
void Skimmer::OpenChannels() {
    SortByFrequency();
    const SignalChannel* opened = nullptr;
    for (const SignalPeak& peak : survey_.Peaks()) {
        if (free_.empty()) return;
        const auto near = FirstFrom(peak.FrequencyHz - ClaimHz);
        const bool claimed =
            (near != byFrequency_.end() && (*near)->FrequencyHz() - peak.FrequencyHz <= ClaimHz) ||
            (opened != nullptr && std::abs(peak.FrequencyHz - opened->FrequencyHz()) <= ClaimHz);
        if (claimed) continue;
        SignalChannel* channel = free_.back();
        free_.pop_back();
        const std::size_t bank = BankOf(peak.FrequencyHz);
        int hopsAgo = -1;
        for (std::size_t b = peak.Bin - 1; b <= peak.Bin + 1; ++b) {
            hopsAgo = std::max(hopsAgo, survey_.FirstOnHopsAgo(b));
        }
        // The survey's window is centred half its length behind the newest sample.
        const double ticksPerHop = static_cast<double>(survey_.HopSamples()) * TickRate / settings_.SampleRate;
        const auto since = static_cast<std::int64_t>(
            (hopsAgo + static_cast<double>(BandSurvey::HopsPerWindow) / 2) * ticksPerHop) + LeadInTicks;
        channel->Open(nextId_++, peak.FrequencyHz, bank, Channelizer::CentreHz(bank, channelizer_.Count()),
                      std::max(ring_.Oldest(), ring_.Count() - since), hop_);
        channel->SetNoise(TickBandNoise(peak.FrequencyHz));
        active_.push_back(channel);
        opened = channel;
    }
}

// A channel too close to an older one is that one's signal, and goes; so
// does one silent too long. The newest are looked at first, so an older
// channel is still there when a newer one is checked against it.
void Skimmer::RetireChannels() {
    const int retireHops = HopsIn(RetireSeconds, survey_, settings_.SampleRate);
    SortByFrequency();
    for (std::size_t i = active_.size(); i-- > 0;) {
        const SignalChannel& c = *active_[i];
        bool duplicate = false;
        for (auto it = FirstFrom(c.FrequencyHz() - DuplicateHz);
             it != byFrequency_.end() && (*it)->FrequencyHz() - c.FrequencyHz() < DuplicateHz && !duplicate; ++it) {
            const SignalChannel& other = **it;
            duplicate = &other != &c && other.OpenedHop <= c.OpenedHop && other.Id() < c.Id() &&
                        std::abs(other.FrequencyHz() - c.FrequencyHz()) < DuplicateHz;
        }
        if (duplicate || hop_ - c.LastKeyedHop > retireHops) Retire(i);
    }
}

void Skimmer::Retire(std::size_t activeIndex) {
    SignalChannel* channel = active_[activeIndex];
    channel->Close();
    Report(*channel);
    active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(activeIndex));
    free_.push_back(channel);
}

void Skimmer::Report(SignalChannel& channel) {
    for (const PendingEvent& pending : channel.Outbox()) {
        SkimEvent event;
        event.Kind = pending.Kind;
        event.Channel = channel.Id();
        event.TimeSeconds = static_cast<double>(pending.Tick) / TickRate;
        event.FrequencyHz = channel.FrequencyHz();
        event.WordsPerMinute = pending.WordsPerMinute;
        event.SignalToNoiseDb = pending.SignalToNoiseDb;
        event.Text = pending.View();
        event.Partial = pending.Partial;
        if (pending.Kind == SkimEventKind::Spot) {
            if (!spots_.Admit(event.Text, event.FrequencyHz, event.TimeSeconds)) continue;
            event.Context = pending.Context == SpotContext::Cq ? "CQ" : "DE";
        }
        sink_.OnEvent(event);
    }
    channel.ClearOutbox();
}

}  // namespace keylark::skim
