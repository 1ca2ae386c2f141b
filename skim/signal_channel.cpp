#include "signal_channel.h"

#include <algorithm>

namespace keylark::skim {

namespace {

// A stretch is written at the first word end 0.6 s after it began, and at
// 1 s whatever it holds, so that a character reaches the output within about
// 1.5 s of its end, the decoder's own delay included.
constexpr std::int64_t StretchAtWordEndTicks = 600;
constexpr std::int64_t StretchLongestTicks = 1100;
// A line runs to the end of the station's over (3 s without a character)
// or to the first word end past 60 characters; only a word too long for a
// line of its own is cut.
constexpr std::int64_t OverEndTicks = 3000;
constexpr std::size_t LineCharacters = 60;
// The channel's filter and average fill from silence for this long after it
// opens: the squelch does not take that for the noise.
constexpr std::int64_t FillTicks = 250;

}  // namespace

SignalChannel::SignalChannel(const ChannelFilter& filter, const adaptive::SignTable& table)
    : decoder_(filter, table, *this) {}

void SignalChannel::Open(int id, double frequencyHz, std::size_t bank, double bankCentreHz,
                         std::int64_t tick, int hop) {
    id_ = id;
    frequencyHz_ = frequencyHz;
    bank_ = bank;
    tick_ = tick - ChannelDecoder::PrimeTicks;
    decodeFrom_ = tick;
    found_ = false;
    stretchLength_ = 0;
    lineLength_ = 0;
    blankOwed_ = false;
    lastEndedWord_ = true;
    word_ = Word{};
    wordTooLong_ = false;
    outboxCount_ = 0;
    watch_.Reset();
    squelch_.Reset();
    filledAt_ = tick + FillTicks;
    LastOnHop = hop;
    LastKeyedHop = hop;
    OpenedHop = hop;
    decoder_.Start(frequencyHz - bankCentreHz);
}

void SignalChannel::Retune(double frequencyHz, std::size_t bank, double bankCentreHz) {
    frequencyHz_ = frequencyHz;
    bank_ = bank;
    decoder_.Retune(frequencyHz - bankCentreHz);
}

void SignalChannel::Decode(const TickRing& ring, std::int64_t oldest, std::int64_t upTo, bool present) {
    tick_ = std::max(tick_, oldest);
    for (; tick_ < upTo && tick_ < decodeFrom_; ++tick_) decoder_.Prime(ring.At(tick_, bank_));
    for (; tick_ < upTo; ++tick_) {
        decoder_.Step(ring.At(tick_, bank_), present);
        if (tick_ >= filledAt_) squelch_.Push(decoder_.Envelope());
    }
    if ((stretchLength_ == 0 && lineLength_ == 0) || !squelch_.Judging()) return;
    if (!squelch_.Open()) {
        // Text from before the squelch could judge, that it would not have printed.
        Discard();
        return;
    }
    if (lineLength_ > 0 && tick_ - lastCharacter_ >= OverEndTicks) WriteLine();
    if (stretchLength_ == 0) return;
    const std::int64_t age = tick_ - stretchStart_;
    const bool atWordEnd = stretch_[stretchLength_ - 1] == ' ';
    if ((atWordEnd && age >= StretchAtWordEndTicks) || age >= StretchLongestTicks) WriteStretch();
}

void SignalChannel::Close() {
    decoder_.EndOfSignal();
    EndWord();
    if (!squelch_.Open()) Discard();
    WriteStretch();
    WriteLine();
    if (found_) Post(SkimEventKind::SignalLost);
}

void SignalChannel::OnCharacter(std::string_view text) {
    // Calls are watched for whatever the squelch does: a call is spotted
    // only when heard twice after CQ, TEST or DE, which noise does not do.
    for (const char c : text) wordTooLong_ = !word_.Append(c) || wordTooLong_;
    // What the squelch holds back is not printed; until it judges, the text
    // waits for its judgement.
    if (squelch_.Judging() && !squelch_.Open()) return;
    if (stretchLength_ + text.size() > stretch_.size()) WriteStretch();
    if (stretchLength_ == 0) {
        stretchStart_ = tick_;
        // The word end that came after the last stretch was written.
        if (blankOwed_) stretch_[stretchLength_++] = ' ';
        blankOwed_ = false;
    }
    std::copy(text.begin(), text.end(), stretch_.begin() + static_cast<std::ptrdiff_t>(stretchLength_));
    stretchLength_ += text.size();
    if (lineLength_ + text.size() > line_.size()) WriteLine();
    if (lineLength_ == 0) lineStart_ = tick_;
    std::copy(text.begin(), text.end(), line_.begin() + static_cast<std::ptrdiff_t>(lineLength_));
    lineLength_ += text.size();
    lastCharacter_ = tick_;
}

void SignalChannel::OnWordEnd() {
    if (lineLength_ >= LineCharacters) {
        WriteLine();
    } else if (lineLength_ > 0 && line_[lineLength_ - 1] != ' ') {
        line_[lineLength_++] = ' ';
    }
    if (stretchLength_ == 0) {
        blankOwed_ = !lastEndedWord_;
    } else if (stretchLength_ < stretch_.size() && stretch_[stretchLength_ - 1] != ' ') {
        stretch_[stretchLength_++] = ' ';
    }
    EndWord();
}

void SignalChannel::EndWord() {
    if (word_.Length > 0 && !wordTooLong_) {
        word_.Tick = tick_;
        if (const auto heard = watch_.OnWord(word_)) {
            if (PendingEvent* spot = Post(SkimEventKind::Spot)) {
                const std::string_view call = heard->Call.View();
                std::copy(call.begin(), call.end(), spot->Text.begin());
                spot->Length = call.size();
                spot->Context = heard->Context;
            }
        }
    }
    word_ = Word{};
    wordTooLong_ = false;
}

void SignalChannel::WriteStretch() {
    // A stretch that ends at a word's end keeps its blank, so that the
    // stretches run together make the text.
    const std::size_t length = stretchLength_;
    stretchLength_ = 0;
    if (length == 0) return;
    lastEndedWord_ = stretch_[length - 1] == ' ';
    if (!found_) {
        found_ = true;
        if (PendingEvent* e = Post(SkimEventKind::SignalFound)) e->Tick = stretchStart_;
    }
    if (PendingEvent* e = Post(SkimEventKind::Text)) {
        e->Tick = stretchStart_;
        std::copy_n(stretch_.begin(), length, e->Text.begin());
        e->Length = length;
        e->Partial = !lastEndedWord_;
    }
}

void SignalChannel::WriteLine() {
    std::size_t length = lineLength_;
    lineLength_ = 0;
    while (length > 0 && line_[length - 1] == ' ') --length;
    if (length == 0) return;
    if (PendingEvent* e = Post(SkimEventKind::Line)) {
        e->Tick = lineStart_;
        std::copy_n(line_.begin(), length, e->Text.begin());
        e->Length = length;
    }
}

void SignalChannel::Discard() {
    stretchLength_ = 0;
    lineLength_ = 0;
}

// A full outbox (which a hop's worth of decoding never fills) drops the event.
PendingEvent* SignalChannel::Post(SkimEventKind kind) {
    if (outboxCount_ == outbox_.size()) return nullptr;
    PendingEvent& e = outbox_[outboxCount_++];
    e.Kind = kind;
    e.Tick = tick_;
    e.WordsPerMinute = decoder_.WordsPerMinute();
    e.SignalToNoiseDb = decoder_.SignalToNoiseDb();
    e.Length = 0;
    e.Partial = false;
    return &e;
}

}  // namespace keylark::skim
