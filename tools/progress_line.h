// The one-line progress of a long decode on a terminal: the audio time done,
// the share of the input and the speed, redrawn in place and cleared at the end.
#pragma once

#include <functional>
#include <string>

#include "output/checked_output.h"

namespace keylark {

// "1:05 of 10:00 (10 %), 250 times real time"
std::string FormatProgress(double doneSeconds, double totalSeconds, double elapsedSeconds);

class ProgressLine {
  public:
    // Seconds from any fixed moment: the steady clock, or a test's.
    using Clock = std::function<double()>;

    // The decode starts now, by clock.
    ProgressLine(CheckedOutput& terminal, Clock clock);

    // Redraws the line, at most a few times a second.
    void Show(double doneSeconds, double totalSeconds);
    // Blanks the line, if it was drawn, and returns to its start.
    void Clear();

  private:
    CheckedOutput& terminal_;
    Clock clock_;
    double started_;
    double drawnAt_ = 0.0;
    std::size_t drawnWidth_ = 0;
};

}  // namespace keylark
