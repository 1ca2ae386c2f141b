// Marks and gaps into characters and words by the most likely sequence:
// each tick's likelihood of key-down against key-up is summed over the runs
// of a sequence of dots, dashes and gaps whose lengths follow the Morse
// timing, and only runs of elements that spell a sign of the table are kept.
// The speed is part of the search: a lane per speed from 5 to 60 WPM, each
// an explicit-duration Viterbi search on frames of a quarter of its dot (a
// sixth in the lane keyed to the printed dot), and
// the lane that has explained the last seconds best is the one printed; the
// lane keyed to the dot weighs each mark at the phase of the marks before
// it, as a transmitter's carrier runs on between them.
// A character is printed once it lies far enough behind the newest tick
// that later ticks no longer change it, and only if its marks stand clear
// of the noise. Everything is allocated when the search is made.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <complex>
#include <memory>
#include <vector>

#include "element_sink.h"
#include "opening_hold.h"
#include "sign_table.h"

namespace keylark::adaptive {

// The signs of the table as a tree of their elements, oldest first: node 0
// is the empty pattern, every node one element longer than its parent.
class SignTree {
  public:
    static constexpr int None = -1;
    struct Node {
        std::array<int, 2> Child{None, None};  // a dot, a dash
        int Parent = None;
        bool IsDash = false;  // the node's own last element
        bool IsSign = false;  // its pattern has text
        ElementPattern Pattern;
    };

    explicit SignTree(const SignTable& table);
    const std::vector<Node>& Nodes() const { return nodes_; }

  private:
    std::vector<Node> nodes_;
};

// log I0(x), the modified Bessel function of order 0, from a table.
class BesselTable {
  public:
    BesselTable();
    double Log(double x) const;

  private:
    static constexpr double Steps = 4.0;
    std::array<double, 4097> remainders_{};
};

// What every search reads and none changes: one set serves any number of
// searches, so that a skimmer's many channels share them in the cache.
struct SearchTables {
    explicit SearchTables(const SignTable& table) : Tree(table) {}
    SignTree Tree;
    BesselTable Bessel;
};

class KeySearch {
  public:
    // The tables outlive the search.
    KeySearch(const SearchTables& tables, ElementSink& sink);
    ~KeySearch();
    KeySearch(const KeySearch&) = delete;
    KeySearch& operator=(const KeySearch&) = delete;

    // A new signal: its speed is not known yet, nothing is pending.
    void Reset();
    // One millisecond tick: its mix of the tone at 0 Hz, with a mark's
    // amplitude in it and the noise's mean power. A masked tick (a carrier
    // crossing the tone) tells neither a mark nor a gap: it is weighed as
    // neither.
    void Step(std::complex<double> tick, double amplitude, double noise, bool masked);
    // The tone has gone or the input has ended: what is pending is printed.
    void EndOfSignal();
    // Whether the characters found are printed; closed, they are held, and
    // those found lately are printed as it opens again.
    void SetOpen(bool open);
    // Whether the marks stand only a little clear of the noise: a lane then
    // gains on the printed one by chance the more, and takes over only for
    // a larger gain.
    void SetMarksWeak(bool weak) { marksWeak_ = weak; }

    bool SpeedKnown() const { return unitTicks_ > 0.0; }
    // The dot as the printed characters were keyed.
    double UnitTicks() const { return unitTicks_; }
    // The power of the last printed character's marks over the power they
    // were weighed with, and how many characters have told it.
    double MarkShare() const { return markShare_; }
    std::uint64_t Decided() const { return decided_; }
    // The leading lane's newest frame: a mark or not.
    bool KeyDown() const { return keyDown_; }
    // The spread of the lengths' logarithms the lane keyed to the dot
    // expects: as steady as the sending's lately, within its bounds.
    double ExpectedSpread() const;

    class Lane;

  private:
    struct Found {
        std::int64_t EndTick = 0;
        std::int64_t GapAfterTicks = 0;  // to the next mark, or to now
        int Node = 0;
        double Evidence = 0.0;  // its marks' likelihood ratio
        double MarkSquares = 0.0;  // its marks' mixes' powers, summed
        double MarkTicks = 0.0;
        double MarkTicksSquared = 0.0;
        double WeighedPower = 0.0;  // the power the marks were weighed with, times their ticks
        double ElementTicks = 0.0;
        double ElementUnits = 0.0;
        // Each element's ticks over its units, the newest first: their
        // spread is reckoned only for a character printed.
        std::array<double, 2 * MaxPatternElements - 1> Lengths{};
        std::size_t Elements = 0;
        void AddElement(double ticksPerUnit) {
            if (Elements < Lengths.size()) Lengths[Elements++] = ticksPerUnit;
        }
    };

    void Commit(bool all);
    bool Print(const Found& found);
    void LearnGap(double units);
    void LearnTiming(const Found& found);
    void ForgetTiming();
    void WordEnd();
    bool DropsLock(ElementPattern pattern, std::int64_t printedBefore, std::int64_t shownBefore);
    bool Banned(std::size_t lane) const;
    void ChooseLeader();
    void Wake();
    void ListAwake();
    double Apart(std::size_t lane, double unitTicks) const;
    std::size_t GainBack() const;

    const SignTree& tree_;
    ElementSink& sink_;
    // A lane per speed, 5 to 60 WPM, after them the one keyed to the
    // printed dot, and last a twin of the slowest lane whose frames lie half
    // a frame from its own. A machine-sent signal at 5 WPM keys every mark
    // at one phase of that lane's frames (a quarter of its dot exactly);
    // where its marks straddle them at half a frame, each costs the lane
    // twice what the quarter frame given back at each edge makes good, and
    // until the speed is known a faster lane, reading the dots as dashes and
    // the gaps within a character as gaps between characters, explained the
    // first word better. One of the two lies within a quarter frame of the
    // marks.
    std::vector<std::unique_ptr<Lane>> lanes_;
    static constexpr std::size_t Following = 15;
    static constexpr std::size_t SlowestTwin = Following + 1;
    std::array<std::size_t, SlowestTwin + 1> awakeLanes_{};  // the awake ones' indices
    std::size_t awakeCount_ = 0;
    std::vector<bool> awake_;
    std::vector<double> score_;  // each lane's gain over the printed lane's
    std::vector<Found> found_;  // a traceback's characters, newest first

    std::int64_t tick_ = 0;
    std::size_t leader_ = 0;
    std::int64_t printedEndTick_ = -1;  // the last character decided, shown or not
    std::int64_t shownEndTick_ = -1;    // the last one shown
    bool wordOpen_ = false;
    bool open_ = true;
    bool marksWeak_ = false;
    OpeningHold hold_;
    // The same sign of one element printed over and over: its pattern and
    // how many times in a row.
    ElementPattern streamPattern_;
    int streamCount_ = 0;
    // Where the characters stood before the stream's first.
    std::int64_t streamPrintedEndTick_ = 0;
    std::int64_t streamShownEndTick_ = 0;
    // A character of more than one element has been printed: until then
    // every lane searches on, so that a lock on one sign can be dropped for
    // another lane that has read the same marks all along.
    bool spelt_ = false;
    // A dot this near the one a dropped lock printed by is not printed
    // again for the signal (0: none).
    double bannedUnitTicks_ = 0.0;
    bool keyDown_ = false;
    double unitTicks_ = 0.0;
    // The variance of the element lengths' logarithms within characters,
    // and how many characters have told it, up to the first few.
    double timingVariance_ = 0.0;
    int timingCount_ = 0;
    int unitCount_ = 0;  // characters that have told the dot, up to the first few
    double noise_ = 0.0;
    double markShare_ = 1.0;
    std::uint64_t decided_ = 0;
    double wordGapUnits_ = 5.0;
    static constexpr std::size_t GapWindow = 16;
    std::array<double, GapWindow> longGaps_{};
    std::size_t longGapCount_ = 0;
    std::size_t longGapNext_ = 0;
};

}  // namespace keylark::adaptive
