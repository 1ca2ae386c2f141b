// keylark-skim on the development set's real receiver audio, beside the
// adaptive engine alone on the same recordings: how much text the skimmer
// prints where nothing is keyed, and how its channel on each recording's
// signal copies it against what keylark-decode --engine adaptive prints.
#pragma once

#include <string>
#include <vector>

namespace keylark::skim_accuracy {

struct RealAudioRow {
    std::string Set;
    std::string Target;
    std::string Figure;
    bool Met = false;
};

// The rows for the recordings in folder: one saying so if it is missing.
std::vector<RealAudioRow> RealAudioRows(const std::string& folder);

}  // namespace keylark::skim_accuracy
