// The development set: off-air recordings from real receivers, read as
// keylark-decode reads them. Without a transcript, what can be measured is
// what is printed where nothing is keyed, and a beacon's known text.
#pragma once

#include <string>
#include <vector>

#include "table_row.h"

namespace keylark::accuracy {

// The rows for the recordings in folder; one row saying so if it is missing.
std::vector<Row> RealAudioRows(const std::string& folder);

}  // namespace keylark::accuracy
