// The skimmer's events as lines: text (a line of whole words per station's
// over or line length: time, frequency, speed, S/N, text), spots in the form
// DX clusters take, or one JSON object a line for other programs (the text in
// stretches as it is decoded, each marked partial where it ends inside a word). Frequencies become radio frequencies from the
// dial (real audio, upper or lower sideband) or the centre (I/Q).
#pragma once

#include <ctime>
#include <string>

#include "skim/skim_events.h"

namespace keylark::skim {

enum class EventFormat { Text, Spots, Jsonl };

struct FrequencyPlan {
    bool Known = false;       // a dial or centre frequency was given
    double BaseKhz = 0.0;     // the dial (real audio) or the centre (I/Q)
    bool LowerSideband = false;

    double RadioKhz(double frequencyHz) const {
        return BaseKhz + (LowerSideband ? -frequencyHz : frequencyHz) / 1000.0;
    }
};

struct FormatSettings {
    EventFormat Format = EventFormat::Text;
    FrequencyPlan Plan;
    // Wall clock (UTC): the input's time 0 is StartTime. Otherwise times are
    // into the input, spots' from 0000Z.
    bool Clock = false;
    std::time_t StartTime = 0;
    std::string Spotter = "KEYLARK-1";
};

// The event's line with its newline, or "" where the format leaves it out.
std::string FormatEvent(const SkimEvent& event, const FormatSettings& settings);

}  // namespace keylark::skim
