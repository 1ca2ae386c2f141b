// What the skimmer reports, as it happens, to whatever writes it out.
#pragma once

#include <string_view>

namespace keylark::skim {

enum class SkimEventKind {
    SignalFound,  // a channel has decoded its first text
    Text,         // a stretch of decoded text
    Spot,         // a callsign given out after CQ, TEST or DE
    SignalLost,   // the channel has been silent and is retired
    Line,         // whole words to read: to the end of an over, or a line's length
};

struct SkimEvent {
    SkimEventKind Kind = SkimEventKind::Text;
    int Channel = 0;            // the same number from found to lost
    double TimeSeconds = 0.0;   // into the input: the stretch's start, the call's end
    double FrequencyHz = 0.0;   // audio (real input) or offset from the centre (I/Q)
    double WordsPerMinute = 0.0;
    double SignalToNoiseDb = 0.0;  // in 500 Hz
    // The text, or a spot's callsign. A stretch starts or ends with a blank
    // where a word ends there, so that the stretches run together make the text.
    std::string_view Text;
    std::string_view Context;   // a spot's: "CQ" or "DE"
    bool Partial = false;       // a stretch that ends inside a word
};

class SkimEventSink {
  public:
    virtual ~SkimEventSink() = default;
    virtual void OnEvent(const SkimEvent& event) = 0;
};

}  // namespace keylark::skim
