#include "tools/progress_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace keylark {
namespace {

TEST(ProgressLine, SaysTheAudioTimeTheShareAndTheSpeed) {
    EXPECT_EQ(FormatProgress(65, 600, 0.26), "1:05 of 10:00 (10 %), 250 times real time");
    EXPECT_EQ(FormatProgress(0, 61, 0), "0:00 of 1:01 (0 %)");
    EXPECT_EQ(FormatProgress(3725, 3725, 1), "62:05 of 62:05 (100 %), 3725 times real time");
}

// What a terminal is sent: the line redrawn in place, a few times a second at
// most, and blanked at the end.
TEST(ProgressLine, RedrawsInPlaceAndClearsItsLine) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* file = open_memstream(&data, &size);
    CheckedOutput terminal(file, "the progress");
    double now = 100.0;
    ProgressLine line(terminal, [&] { return now; });
    now += 1.0;
    line.Show(120, 600);
    now += 0.1;
    line.Show(130, 600);  // too soon: not drawn
    now += 0.2;
    line.Show(9, 600);  // a shorter line covers the longer one
    line.Clear();
    line.Clear();  // nothing more to clear
    std::fflush(file);
    const std::string first = "2:00 of 10:00 (20 %), 120 times real time";
    const std::string second = "0:09 of 10:00 (1 %), 7 times real time";
    EXPECT_EQ(std::string(data, size), "\r" + first + "\r" + second +
                                           std::string(first.size() - second.size(), ' ') + "\r" +
                                           std::string(first.size(), ' ') + "\r");
    std::fclose(file);
    std::free(data);
}

}  // namespace
}  // namespace keylark
