// Marks and gaps into characters and words, with the speed learnt from the
// marks and gaps themselves: dots and dashes told apart by splitting the
// recent marks in two, character and word gaps by splitting the recent long
// gaps. Short flickers of the key are taken as part of the run around them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "element_sink.h"
#include "sign_table.h"

namespace keylark::adaptive {

class AdaptiveTiming {
  public:
    explicit AdaptiveTiming(ElementSink& sink) : sink_(sink) {}

    // A new signal: its speed is not known yet.
    void Reset();
    // One millisecond tick of the key.
    void Step(bool keyDown);
    // The tone has gone or the input has ended: what is pending is printed.
    void EndOfSignal();

    bool SpeedKnown() const { return known_; }
    // Marks have lately run together: the filter may be too slow for the sending.
    bool MarksJoining() const { return joinedMarks_ >= JoinedMarksToNarrow; }
    // The dot as keyed: between the dots and the element gaps as they are
    // measured, since noise shortens the one as much as it lengthens the other.
    double UnitTicks() const { return unitTicks_; }

  private:
    static constexpr std::size_t MarkWindow = 12;
    static constexpr std::size_t GapWindow = 16;
    static constexpr std::size_t HeldCapacity = 48;
    static constexpr int JoinedMarksToNarrow = 1;

    // Until the speed is known, the runs are held and decoded all at once.
    struct Run {
        bool IsMark = false;
        double Ticks = 0.0;
    };

    template <std::size_t N>
    struct Recent {
        std::array<double, N> Values{};
        std::size_t Count = 0;
        std::size_t Next = 0;

        void Push(double v) {
            Values[Next] = v;
            Next = (Next + 1) % N;
            if (Count < N) ++Count;
        }
        std::span<const double> All() const { return {Values.data(), Count}; }
    };

    void Confirm();
    void MarkEnded(double ticks);
    void GapEnded(double ticks);
    void CheckGap(double ticks);
    void HoldAfterPause(Run run);
    void TryResolve(bool force);
    void DropFlickers();
    void Replay();
    void LearnMark(double ticks);
    void LearnGap(double ticks);
    void AddElement(double ticks);
    void PrintCharacter();
    void PrintWordEnd();
    // Sets the measured dot, and with it the keyed one.
    void SetDot(double ticks);
    double CharacterGapTicks() const;
    double GlitchTicks() const;
    double CarrierTicks() const;
    double MarkThreshold() const;

    ElementSink& sink_;

    std::int64_t tick_ = 0;
    bool down_ = false;            // the confirmed key state
    std::int64_t runStart_ = 1;    // first tick of the confirmed run
    std::int64_t flipStart_ = -1;  // first tick of an unconfirmed change
    bool gapFollowsMark_ = false;  // the current gap is worth measuring

    ElementPattern pattern_;
    bool wordOpen_ = false;  // characters printed since the last word end

    bool known_ = false;
    int joinedMarks_ = 0;     // up by one for each joined mark, down for each good one
    double dotTicks_ = 60.0;  // the dots and element gaps as measured
    double elementGapTicks_ = 60.0;
    double unitTicks_ = 60.0;
    double dashRatio_ = 3.0;
    double wordGapDots_ = 5.0;
    Recent<MarkWindow> marks_;    // ticks
    Recent<GapWindow> gaps_;      // ticks
    Recent<GapWindow> longGaps_;  // units

    std::array<Run, HeldCapacity> held_{};
    std::size_t heldCount_ = 0;
    std::int64_t heldSince_ = 0;
    // A pause with the speed known: the next runs are held as at the start.
    bool afterPause_ = false;
};

}  // namespace keylark::adaptive
