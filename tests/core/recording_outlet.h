// An outlet that remembers what the decoder sent out: the text pane as one
// string, the marks drawn, and every prompt, save, re-arm and deferred start.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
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
    std::u16string Pane;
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

    void DrawMark(std::int32_t startIndex, std::int32_t endIndex, bool isDash) override {
        Marks.push_back({startIndex, endIndex, isDash});
    }
    void DrawOverlay(const Decoder&) override { ++Overlays; }
    void PresentScope() override { ++Presents; }
    void AppendToLogView(std::u16string_view text) override { Pane += text; }
    bool AskSaveFullBuffer() override {
        ++PromptsAsked;
        if (DuringPrompt) DuringPrompt();
        return PromptAnswer;
    }
    void SaveLog(const Decoder& decoder) override {
        ++SaveLogCalls;
        SavedLog = decoder.Text.LogBuffer.View();
    }
    void RearmTimer() override { ++Rearms; }
    void StartDeferredCapture() override { ++DeferredStarts; }
};

}  // namespace keylark
