// What is known of the development set's recordings, for both accuracy
// programs (where nothing is keyed, from the recordings' notes), and a
// recording read as keylark-decode reads it for the adaptive engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace keylark::accuracy {

// Seconds into the recording; a negative end is the recording's end.
struct QuietStretch {
    const char* File;
    double From;
    double To;
    const char* What;
};

inline constexpr QuietStretch NoKeying[] = {
    {"20000223_031927.wav", 12.0, -1.0, "AGC-raised noise after a QSO"},
    {"20000224_104625.wav", 4.0, -1.0, "a carrier sweeping across"},
    {"50.wav", 0.0, 3.0, "before the beacon's first mark"},
    {"50.wav", 44.0, -1.0, "after the beacon"},
    {"20000226_181404.mp3", 160.0, -1.0, "after a QSO"},
    {"20000226_182155.mp3", 147.0, -1.0, "after a QSO"},
    // The QSO's last sign, an R, ends at 692.2 s: its marks stand 15 to 20 dB
    // over the noise at the tone, and nothing is keyed after them.
    {"20000226_182545.mp3", 692.5, -1.0, "after a QSO"},
};

// After keying has stopped, what is printed this long afterwards still
// belongs to it: a decoder's delay, and its squelch's closing.
inline constexpr double AfterKeyingSeconds = 2.0;

// Where a stretch's count starts: after the keying's tail, unless it starts
// the recording.
inline double CountedFrom(const QuietStretch& stretch) {
    return stretch.From > 0.0 ? stretch.From + AfterKeyingSeconds : 0.0;
}

// The whole recording at the engine's rate. Throws SoundError.
std::vector<std::int16_t> ReadForEngine(const std::string& path);

}  // namespace keylark::accuracy
