// One signal being followed: its place in the band, its decoder, the text it
// has printed since the last stretch was written, and its words watched for a
// callsign being given out. Everything it reports waits in its outbox, so
// that channels can be decoded side by side and reported in order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "skim/callsign.h"
#include "skim/channel_decoder.h"
#include "skim/channel_squelch.h"
#include "skim/skim_events.h"
#include "skim/tick_ring.h"

namespace keylark::skim {

struct PendingEvent {
    static constexpr std::size_t TextCapacity = 160;

    SkimEventKind Kind = SkimEventKind::Text;
    std::int64_t Tick = 0;
    double WordsPerMinute = 0.0;
    double SignalToNoiseDb = 0.0;
    SpotContext Context = SpotContext::Cq;
    bool Partial = false;
    std::array<char, TextCapacity> Text{};
    std::size_t Length = 0;

    std::string_view View() const { return {Text.data(), Length}; }
};

class SignalChannel : private ChannelDecoder::Output {
  public:
    SignalChannel(const ChannelFilter& filter, const adaptive::SignTable& table);

    // A new signal at frequencyHz, in the channelizer's channel bank, found
    // at hop; decoding starts at tick.
    void Open(int id, double frequencyHz, std::size_t bank, double bankCentreHz, std::int64_t tick,
              int hop);
    void Retune(double frequencyHz, std::size_t bank, double bankCentreHz);
    void SetNoise(double tickBandPower) { decoder_.SetNoise(tickBandPower); }

    // Decodes the ticks up to (not including) upTo, none before oldest (the
    // ring's oldest when the round began), then writes the stretch out if it
    // is due.
    void Decode(const TickRing& ring, std::int64_t oldest, std::int64_t upTo, bool present);
    // The signal is gone: the rest of its text, and its loss.
    void Close();

    std::span<const PendingEvent> Outbox() const { return {outbox_.data(), outboxCount_}; }
    void ClearOutbox() { outboxCount_ = 0; }

    int Id() const { return id_; }
    double FrequencyHz() const { return frequencyHz_; }
    std::size_t Bank() const { return bank_; }
    int LastOnHop = 0;     // the survey saw it active
    int LastKeyedHop = 0;  // the survey saw it keyed
    int OpenedHop = 0;

  private:
    static constexpr std::size_t OutboxCapacity = 16;

    void OnCharacter(std::string_view text) override;
    void OnWordEnd() override;
    void EndWord();
    void WriteStretch();
    void WriteLine();
    void Discard();
    PendingEvent* Post(SkimEventKind kind);

    ChannelDecoder decoder_;
    ChannelSquelch squelch_;
    CallsignWatch watch_;
    int id_ = 0;
    double frequencyHz_ = 0.0;
    std::size_t bank_ = 0;
    std::int64_t tick_ = 0;  // the next to decode
    std::int64_t decodeFrom_ = 0;  // the ticks before only prime the filter
    std::int64_t filledAt_ = 0;
    bool found_ = false;

    std::array<char, PendingEvent::TextCapacity> stretch_{};
    std::size_t stretchLength_ = 0;
    std::int64_t stretchStart_ = 0;
    bool lastEndedWord_ = true;  // the last stretch written ended at a word's end
    bool blankOwed_ = false;     // a word ended after it did not
    // The line being made of whole words, and when its last character came.
    std::array<char, PendingEvent::TextCapacity> line_{};
    std::size_t lineLength_ = 0;
    std::int64_t lineStart_ = 0, lastCharacter_ = 0;
    Word word_;
    bool wordTooLong_ = false;

    std::array<PendingEvent, OutboxCapacity> outbox_{};
    std::size_t outboxCount_ = 0;
};

}  // namespace keylark::skim
