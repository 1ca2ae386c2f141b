/*
 * Keeps one terminal line showing how far a decode has come, rewriting it from a carriage return.
 * Redraws are limited by the clock passed in, which also measures the elapsed time behind the
 * speed figure. The greatest width drawn is remembered so that shorter lines and the final
 * clearing cover everything on screen.
 */
#include "progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace keylark {

namespace {

// Often enough to look alive, seldom enough to cost nothing.
constexpr double RedrawSeconds = 0.25;

std::string MinutesAndSeconds(double seconds) {
    const auto whole = static_cast<long long>(std::max(0.0, seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

}  // namespace

std::string FormatProgress(double doneSeconds, double totalSeconds, double elapsedSeconds) {
    // An unknown or zero total shows 0 %, and running past the total stays at 100 %.
    const double share =
        totalSeconds > 0.0 ? std::clamp(doneSeconds / totalSeconds, 0.0, 1.0) : 0.0;
    std::string line = MinutesAndSeconds(doneSeconds) + " of " + MinutesAndSeconds(totalSeconds) +
                       " (" + std::to_string(static_cast<int>(share * 100.0)) + " %)";
    if (elapsedSeconds > 0.0) {
        // The cap keeps the rounded value within a 32-bit long when hardly any time has elapsed.
        const double speed = std::min(doneSeconds / elapsedSeconds, 1e9);
        line +=
            ", " + std::to_string(static_cast<long long>(std::lround(speed))) + " times real time";
    }
    return line;
}

// started_ calls clock_, so clock_ must stay declared before it in the class.
ProgressLine::ProgressLine(CheckedOutput& terminal, Clock clock)
    : terminal_(terminal), clock_(std::move(clock)), started_(clock_()) {}

void ProgressLine::Show(double doneSeconds, double totalSeconds) {
    const double now = clock_();
    // A width of 0 means nothing is on screen, so the first call, and the first after Clear, draws
    // at once.
    if (drawnWidth_ > 0 && now - drawnAt_ < RedrawSeconds) return;
    const std::string line = FormatProgress(doneSeconds, totalSeconds, now - started_);
    // Blanks cover what a longer line left.
    terminal_.Write("\r" + line +
                    std::string(drawnWidth_ > line.size() ? drawnWidth_ - line.size() : 0, ' '));
    terminal_.Flush();
    drawnAt_ = now;
    drawnWidth_ = std::max(drawnWidth_, line.size());
}

void ProgressLine::Clear() {
    if (drawnWidth_ == 0) return;
    terminal_.Write("\r" + std::string(drawnWidth_, ' ') + "\r");
    terminal_.Flush();
    drawnWidth_ = 0;
}

}  // namespace keylark
