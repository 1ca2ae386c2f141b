// Random five-character groups at the edge of the noise, decoded by both
// engines and by the ideal receiver: a row for each S/N, and for each speed
// the S/N at which each reaches 1 % and 10 % CER and the dB an engine loses
// to the ideal receiver there.
#pragma once

#include <string>
#include <vector>

#include "table_row.h"

namespace keylark::accuracy {

struct WeakSignalFigures {
    std::vector<Row> Rows;
    std::string ReachTable;  // markdown
};

// The points are measured on jobs threads (1: the caller's alone).
WeakSignalFigures WeakSignalRows(unsigned jobs);

}  // namespace keylark::accuracy
