// An outlet that remembers what the decoder sent out: the text pane as one
// string, the marks drawn, and every prompt, save, re-arm and deferred start.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "core/decoder.h"
#include "core/decoder_outlet.h"

namespace keylark {

struct DrawnMark {
    std::int32_t StartIndex;
    std::int32_t EndIndex;
    bool IsDash;
    bool operator==(const DrawnMark&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const DrawnMark& m) {
    return os << '{' << m.StartIndex << ", " << m.EndIndex << (m.IsDash ? ", dash}" : ", dot}");
}

class RecordingOutlet : public DecoderOutlet {
  public:
    std::vector<std::string> Calls;  // every call's name, in order
    std::vector<std::int16_t> TracedSamples;
    std::int16_t TracedRangeHigh = 0, TracedRangeLow = 0;
    double CarriedLevel = 0.0;
    std::u16string Pane;
    // What else happens inside an append (the pane-full notice's message loop).
    std::function<void()> DuringAppend;
    std::vector<DrawnMark> Marks;
    int Overlays = 0;
    int Presents = 0;

    // The answer to "Buffer is FULL, Save to File?", and what else happens
    // while the box is open (the nested message loop's ticks and commands).
    bool PromptAnswer = false;
    std::function<void()> DuringPrompt;
    int PromptsAsked = 0;
    int SaveLogCalls = 0;
    std::u16string SavedLog;  // the log as the last save saw it

    int Rearms = 0;
    int DeferredStarts = 0;

    void DrawTrace(std::span<const std::int16_t> samples, std::int16_t rangeHigh,
                   std::int16_t rangeLow) override {
        Calls.emplace_back("DrawTrace");
        TracedSamples.assign(samples.begin(), samples.end());
        TracedRangeHigh = rangeHigh;
        TracedRangeLow = rangeLow;
    }
    void DrawEnvelope(std::span<const double>, double carriedLevel) override {
        Calls.emplace_back("DrawEnvelope");
        CarriedLevel = carriedLevel;
    }
    void DrawMark(std::int32_t startIndex, std::int32_t endIndex, bool isDash) override {
        Calls.emplace_back("DrawMark");
        Marks.push_back({startIndex, endIndex, isDash});
    }
    void DrawOverlay(const Decoder&) override {
        Calls.emplace_back("DrawOverlay");
        ++Overlays;
    }
    void PresentScope() override {
        Calls.emplace_back("PresentScope");
        ++Presents;
    }
    void AppendToLogView(std::u16string_view text) override {
        Calls.emplace_back("AppendToLogView");
        Pane += text;
        if (DuringAppend) DuringAppend();
    }
    bool AskSaveFullBuffer() override {
        Calls.emplace_back("AskSaveFullBuffer");
        ++PromptsAsked;
        if (DuringPrompt) DuringPrompt();
        return PromptAnswer;
    }
    void SaveLog(const Decoder& decoder) override {
        Calls.emplace_back("SaveLog");
        ++SaveLogCalls;
        SavedLog = decoder.Text.LogBuffer.View();
    }
    void RearmTimer() override {
        Calls.emplace_back("RearmTimer");
        ++Rearms;
    }
    void StartDeferredCapture() override {
        Calls.emplace_back("StartDeferredCapture");
        ++DeferredStarts;
    }
};

}  // namespace keylark
