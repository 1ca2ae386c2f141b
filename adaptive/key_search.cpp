#include "key_search.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "log_bessel.h"
#include "log_split.h"

namespace keylark::adaptive {

namespace {

// A lane's lengths, in its frames. Each length's log-probability falls as
// a Gaussian in its logarithm, wide enough for a hand's spread and a lane's
// own step of speed.
struct Durations {
    int Least;
    int Most;
    double Mean;
};
struct LaneLengths {
    int FramesPerUnit;
    Durations Dot;
    Durations ElementGap;
    Durations Dash;
    Durations CharacterGap;
    // Every longer gap alike, from CharacterGap.Most + 1 on (a word gap, a
    // character gap widened by Farnsworth spacing, a pause): its
    // log-probability against a gap between characters at its mean length.
    double LongGapLog;
    // A mark longer than any dash (a carrier, a buzz, a burst of noise)
    // spells nothing: it is weighed in pieces of 2.5 to 5 dots, each with
    // its own phase, at least two of them, and is rarer than any sign.
    Durations CarrierPiece;
};
// The lanes at fixed speeds: a frame a quarter of the dot. A dot and an
// element gap about 4 frames (2 to 7 and 2 to 8), a dash about 12 (8 to
// 20), a gap between characters 7 or longer, with no cost from 12 on. They
// find the speed, and weigh every gap of three dots or more alike: a lane
// too slow reads fewer long gaps in the same keying, and would otherwise
// gain for it.
constexpr LaneLengths Quarters{4, {2, 7, 4.0}, {2, 8, 4.0}, {8, 20, 12.0}, {7, 11, 12.0}, 0.0, {10, 20, 15.0}};
// The lane keyed to the printed dot: a sixth of it, the same lengths in
// dots. A mark's edges then lie nearer its frames' (its sum takes in less
// of the noise beside it, or leaves less of its own out), and at the edge
// of the noise the lane copies the better for it; the lanes at fixed speeds
// gain little more from finer frames than they cost. It prints, and tells
// a gap between characters from a longer one: about three dots as the
// elements' lengths spread, to 29 frames (nearly five dots: a run's length
// is held in 32 bits, and the longer gaps start one frame after); every
// longer gap is rarer, seven times less likely than one of three dots. A
// gap of four or five dots is then likelier a gap between characters that
// the noise widened, or one with a weak dot in it, than a word gap: where
// the noise hid a character's first or last dot, the search puts it back
// rather than spell a word gap and the rest of the character.
constexpr LaneLengths Sixths{6, {3, 11, 6.0}, {3, 12, 6.0}, {12, 30, 18.0}, {10, 29, 18.0}, -2.0, {15, 30, 22.5}};
constexpr double LengthSpread = 0.15;
// That is, a dot's marks count for at most about UnitEvidence nats, at every
// speed alike: 0.42 of the noise's power a tick at 20 WPM, until the speed
// is known.
constexpr double UnitEvidence = 25.0;
constexpr double StartUnitTicks = 60.0;
constexpr double CarrierLog = -10.0;
// A transmitter's carrier runs on between the marks it keys: in real
// receivers' recordings the marks of a character lie at one phase, and the
// tone search knows the tone to a few hundredths of a hertz. The lane keyed
// to the dot weighs each mark after a character's first at the phase of the
// marks before it, which tells a weak mark from the noise the better; a
// mark likelier at a phase of its own (a keyed oscillator, a filter's
// transient, the notch about a swept carrier) takes it at a cost. A
// character's first mark takes the better of its own and the phase of the
// character before, carried at a share of its weight (older, and across a
// longer gap), at no cost; after a word gap or a pause, its own.
constexpr double OwnPhaseLog = -1.0;
constexpr double CarriedPhaseShare = 0.3;
// The frames held for the lengths, and for tracing back a character's
// worth of runs and the delay to printing it.
constexpr std::size_t AlphaFrames = 32;
constexpr std::size_t HistoryFrames = 512;
// Sized for the finer lane's lengths.
constexpr int MostFrames = Sixths.Dash.Most;
// The gap between characters is read one frame past its longest, where the
// longer gaps start: within a run's 32 bits of lengths.
constexpr bool Fits(const LaneLengths& l) {
    return l.Dot.Most <= MostFrames && l.ElementGap.Most <= MostFrames && l.Dash.Most <= MostFrames &&
           l.CharacterGap.Most + 2 < static_cast<int>(AlphaFrames) && l.CarrierPiece.Most <= MostFrames;
}
static_assert(Fits(Quarters) && Fits(Sixths) && MostFrames < static_cast<int>(AlphaFrames));
// Hypotheses this far below the lane's best are dropped: more than a
// carrier's start costs, so that a carrier is still read as one.
constexpr double Beam = 12.0;
constexpr double Dead = -std::numeric_limits<double>::infinity();

// Lanes by their frame in ticks: dots of 20 to 240 ms, 60 to 5 WPM, each
// about 1.2 times the next.
constexpr int LaneFrameTicks[] = {5, 6, 7, 8, 10, 12, 14, 17, 20, 24, 29, 35, 42, 50, 60};
// The lane keyed to the dot spans the same speeds in its finer frames.
constexpr double FollowingFrameTicks(int fixedFrameTicks) {
    return fixedFrameTicks * static_cast<double>(Quarters.FramesPerUnit) / Sixths.FramesPerUnit;
}
// The lane keyed to the printed dot is set afresh when the dot has moved
// this far from its own (3 %).
const double RetuneRatio = std::log(1.03);
// A lane's lengths spread as a hand's do and by the lane's own step of
// speed: a fixed lane's dot lies up to half the step between lanes (about
// 1.2 times) from the sending's, the keyed lane's within RetuneRatio. Taken
// as even in their logarithms, their parts of the spread are log(1.2) / 2 /
// sqrt(3) and RetuneRatio / sqrt(3): the keyed lane's spread is the fixed
// lanes' with the one part given for the other (0.141 for 0.15), and copies
// weak signals the better for it.
const double LaneStepSpread = std::log(1.2) / (2.0 * std::sqrt(3.0));
const double FollowingSpread = std::sqrt(LengthSpread * LengthSpread - LaneStepSpread * LaneStepSpread +
                                         RetuneRatio * RetuneRatio / 3.0);
// The lanes' gains over the last four seconds decide which is printed; the
// printed lane gives way to another only for a clearly better one.
constexpr int SampleTicks = 128;
// Over 32 dots of the lane printed (two seconds at 20 WPM, eight at 5 WPM),
// so that a slow sending's few characters still tell the lanes apart and a
// change of speed is followed within a few characters.
constexpr std::size_t GainSamples = 128;
constexpr double GainUnits = 32.0;
constexpr double LeadMargin = 10.0;
constexpr double SwitchMargin = 15.0;
// Where the marks are weak (a signal at -6 dB in 500 Hz), a slower lane
// that runs a few of them together gained 18 nats on the right one over the
// two seconds compared, by chance: the printed lane gives way there only for
// a gain no such chance makes.
constexpr double WeakSwitchMargin = 25.0;
// Before the speed is known, a slower lane this close to the best holds the
// printing back to its own delay.
constexpr double SlowerMargin = 20.0;
// Once the speed is known, the lanes next to the printed one search, and
// every fourth from it (about 2 and 4 times as fast or as slow), so that a
// wrong lock still meets the lane that explains the signal better, and a
// change of speed between them is followed lane by lane.
constexpr std::size_t AwakeLanes = 1;
// The sending's own spread of lengths, learnt from the first characters
// averaged alike and then about the last twenty; the lane keyed to the dot
// takes it with what its frames add (0.08), from the fifth character on,
// and never under 0.10 (the noise moves a weak mark's edges more than its
// timing shows) nor over its own spread for a hand's sending. Changes
// under 5 % are left.
constexpr int FirstTimings = 20;
constexpr double TimingWeight = 0.05;
constexpr int LeastTimings = 5;
constexpr double FrameSpread = 0.08;
constexpr double LeastSpread = 0.10;
constexpr double SpreadChangeRatio = 0.05;
constexpr std::size_t ScoutEvery = 4;
// A character is printed this many dots after its end, and at least two
// dots past the longest word gap lately seen, so that its spacing is known;
// at most 0.76 s at 20 WPM and 2.16 s at 5 WPM, growing with the dot (with
// the tone search's look-ahead, under 1.5 s and 3 s from the character's end).
constexpr double LagUnits = 10.0;
constexpr double LagPastWordGapUnits = 2.0;
constexpr double MostLagAt20Wpm = 760.0;
constexpr double MostLagPerTick = 7.8;
// A character whose marks explain the ticks less well than this over the
// noise is as likely noise: it is not printed.
constexpr double LeastEvidence = 3.0;
// What the signal spells while the squelch is shut is printed, as it opens,
// from as far back as this many dots (12 s at 20 WPM), as many as the hold
// keeps: a new signal's first characters, or those of a signal whose marks
// dipped under the squelch for a moment, not the noise long before them. At
// the edge of the noise the squelch opens seconds after the first marks (4
// to 11 s at 4 dB under the noise in 500 Hz, at 20 WPM).
constexpr double HeldUnits = 200.0;
// A lane that reads a signal three times slower or faster than its own
// speed prints its dots as T (and its dashes as carriers), or its dashes as
// E: on a clean signal it may even explain the marks' edges better than the
// right lane, whose frames are coarser. Such a stream of one sign is no
// sending: the lock is dropped, and the dots about the one that stream was
// printed by are not printed again for the signal. At the signal's start,
// where every lane has searched all along, the best of the others prints
// the same marks again from where the stream began; later, the speed is
// searched afresh.
constexpr int StreamCharacters = 6;
const double BannedApart = std::log(1.3);
// Word gaps: split from character gaps among the recent long gaps, as in
// dots; 5 until there are some, never under 4 or over 20.
constexpr double WordSplitRatio = 1.6;
constexpr double DefaultWordGapUnits = 5.0;
constexpr double SingleGroupWordFactor = 1.6;
constexpr double LeastWordGapUnits = 4.0;
constexpr double MostWordGapUnits = 20.0;
constexpr double LongestLearntGapUnits = 25.0;
constexpr double UnitWeight = 0.1;
constexpr double ChangedUnitWeight = 0.5;
constexpr int FirstUnits = 10;
const double SpeedChangeRatio = std::log(1.4);

double LogLength(int frames, double mean, double spread) {
    const double z = std::log(static_cast<double>(frames) / mean) / spread;
    return -0.5 * z * z;
}

}  // namespace

// log I0(x) as x plus a smooth remainder held every quarter up to 1024.
BesselTable::BesselTable() {
    for (std::size_t i = 0; i < remainders_.size(); ++i) {
        const double x = static_cast<double>(i) / Steps;
        remainders_[i] = LogBesselI0(x) - x;
    }
}

double BesselTable::Log(double x) const {
    const double at = x * Steps;
    if (at >= static_cast<double>(remainders_.size() - 1)) {
        return x - 0.5 * std::log(2.0 * std::numbers::pi * x);
    }
    // Whole as signed, which converts both ways in one step.
    const auto whole = static_cast<std::int64_t>(at);
    const auto i = static_cast<std::size_t>(whole);
    const double share = at - static_cast<double>(whole);
    return x + remainders_[i] + share * (remainders_[i + 1] - remainders_[i]);
}

SignTree::SignTree(const SignTable& table) {
    nodes_.emplace_back();
    // Every pattern of up to the longest length, shortest first, so that a
    // parent is there before its children; kept where a sign lies below.
    for (std::size_t length = 1; length <= MaxPatternElements; ++length) {
        for (std::uint32_t bits = 0; bits < (1U << length); ++bits) {
            ElementPattern pattern;
            for (std::size_t e = length; e-- > 0;) pattern.Append(((bits >> e) & 1U) != 0);
            if (table.Look(pattern) == "*") continue;
            int node = 0;
            ElementPattern prefix;
            for (std::size_t e = length; e-- > 0;) {
                const bool dash = ((bits >> e) & 1U) != 0;
                prefix.Append(dash);
                const int kind = dash ? 1 : 0;
                if (nodes_[static_cast<std::size_t>(node)].Child[static_cast<std::size_t>(kind)] == None) {
                    Node child;
                    child.Parent = node;
                    child.IsDash = dash;
                    child.Pattern = prefix;
                    nodes_.push_back(child);
                    nodes_[static_cast<std::size_t>(node)].Child[static_cast<std::size_t>(kind)] =
                        static_cast<int>(nodes_.size()) - 1;
                }
                node = nodes_[static_cast<std::size_t>(node)].Child[static_cast<std::size_t>(kind)];
            }
            nodes_[static_cast<std::size_t>(node)].IsSign = true;
        }
    }
}

// One speed's search. States: a mark that brings the pattern to node n
// (n from 1), an element gap after node n (NodeCount + n), and the gap
// between characters (2 NodeCount). alpha(s, f) is the best score of the
// ticks up to the end of frame f with a run of s starting after it; every
// score is the log-likelihood ratio over the noise alone, so gaps add
// nothing and marks add their ticks' ratios.
class KeySearch::Lane {
  public:
    // Its frames begin phaseTicks before the tick it starts at.
    Lane(const SignTree& tree, const BesselTable& bessel, const LaneLengths& lengths, double frameTicks,
         double spread, bool keepsPhase, int phaseTicks = 0)
        : phaseTicks_(phaseTicks),
          tree_(tree),
          bessel_(bessel),
          lengths_(lengths),
          frameTicks_(frameTicks),
          spread_(spread),
          keepsPhase_(keepsPhase),
          nodeCount_(static_cast<int>(tree.Nodes().size())),
          states_(2 * nodeCount_ + 3),
          gap_(2 * nodeCount_),
          carrierStart_(2 * nodeCount_ + 1),
          carrier_(2 * nodeCount_ + 2),
          alpha_(static_cast<std::size_t>(states_) * AlphaFrames, Dead),
          pred_(static_cast<std::size_t>(states_) * HistoryFrames),
          gapStart_(HistoryFrames, 0),
          mix_(HistoryFrames, std::complex<double>{}),
          weighedMix_(HistoryFrames, std::complex<double>{}),
          costs_(HistoryFrames, 0.0),
          weighedPower_(HistoryFrames, 0.0),
          next_(static_cast<std::size_t>(states_), Dead),
          nextPred_(static_cast<std::size_t>(states_)),
          nextSum_(static_cast<std::size_t>(states_)),
          offered_(static_cast<std::size_t>(states_), 0),
          lastLive_(static_cast<std::size_t>(states_), 0),
          started_(static_cast<std::size_t>(states_), 0) {
        SetSpread(spread_);
        if (keepsPhase_) {
            phaseSum_.assign(static_cast<std::size_t>(states_) * AlphaFrames, std::complex<double>{});
            phaseLog_.assign(static_cast<std::size_t>(states_) * AlphaFrames, 0.0);
        }
        int signs = 0;
        for (const auto& node : tree.Nodes()) signs += node.IsSign ? 1 : 0;
        characterLog_ = -std::log(static_cast<double>(signs));
        Reset(0);
    }

    // Starts afresh at the tick with frames of this many ticks (on average:
    // each frame ends at the tick nearest its share).
    void Retune(std::int64_t tick, double frameTicks) {
        frameTicks_ = frameTicks;
        Reset(tick);
    }
    double FrameTicks() const { return frameTicks_; }
    // The spread of its lengths' logarithms, from the next frame on.
    void SetSpread(double spread) {
        spread_ = spread;
        FillLengths(lengths_.Dot, dotLog_, false, spread_);
        FillLengths(lengths_.Dash, dashLog_, false, spread_);
        FillLengths(lengths_.ElementGap, elementGapLog_, false, spread_);
        FillLengths(lengths_.CharacterGap, characterGapLog_, true, spread_);
        longGapLog_ = lengths_.LongGapLog - std::log(LengthsTotal(lengths_.CharacterGap, true, spread_));
    }
    double Spread() const { return spread_; }

    // Starts afresh at the tick, as if a long gap had come before.
    void Reset(std::int64_t tick) {
        startTick_ = tick - phaseTicks_;
        frame_ = 0;
        inFrame_ = phaseTicks_;
        frameLength_ = FrameLength(0);
        frameMix_ = {};
        frameHeard_ = 0;
        std::fill(next_.begin(), next_.end(), Dead);
        offeredCount_ = 0;
        offeredBest_ = Dead;
        // The links are left as they are: a trace reads only the links of
        // states started since, which are written when they start.
        std::fill(mix_.begin(), mix_.end(), std::complex<double>{});
        std::fill(weighedMix_.begin(), weighedMix_.end(), std::complex<double>{});
        std::fill(costs_.begin(), costs_.end(), 0.0);
        std::fill(lastLive_.begin(), lastLive_.end(), NoFrame);
        std::fill(started_.begin(), started_.end(), 0U);
        liveNodes_.fill(0);
        // The long gap before the lane's start: open since before it.
        openGap_ = 0.0;
        openGapStart_ = -1;
        nowDown_ = false;
        best_ = 0.0;
        now_ = 0.0;
        gains_.fill(0.0);
        gainNext_ = 0;
        sampled_ = 0;
    }

    // Adds a tick's mix, with the signal's amplitude in a tick and the
    // noise's power; true when it ended a frame.
    bool Step(std::complex<double> tick, double amplitude, double noise, double mostPower, bool masked) {
        if (!masked) {
            frameMix_ += tick;
            ++frameHeard_;
        }
        if (++inFrame_ < frameLength_) return false;
        Weigh(amplitude, noise, mostPower);
        EndFrame();
        frameMix_ = {};
        frameHeard_ = 0;
        inFrame_ = 0;
        frameLength_ = FrameLength(frame_);
        return true;
    }

    // The signal has ended: frames of silence follow, as many as a gap
    // between characters needs, so that the last character ends.
    void Close() {
        for (int i = 0; i <= lengths_.CharacterGap.Least; ++i) {
            frameHeard_ = FrameLength(frame_);
            EndFrame();
            frameMix_ = {};
            frameHeard_ = 0;
            inFrame_ = 0;
        }
        frameLength_ = FrameLength(frame_);
    }

    // The best hypothesis's score, with the run it is in now, is sampled;
    // its rise over the samples held is the lane's gain.
    void Sample() {
        int state = 0;
        std::int64_t from = 0;
        now_ = frame_ > 0 ? BestNow(state, from) : 0.0;
        gains_[gainNext_] = now_;
        gainNext_ = (gainNext_ + 1) % GainSamples;
        ++sampled_;
    }
    // The rise over the last samples back (at most all that are held).
    double Gain(std::size_t back) const {
        const std::size_t held = std::min({back, GainSamples, sampled_});
        return now_ - gains_[(gainNext_ + GainSamples - held) % GainSamples];
    }
    std::size_t Sampled() const { return sampled_; }
    // Whether the best hypothesis at the last trace was in a mark.
    bool KeyDown() const { return nowDown_; }
    double UnitTicks() const { return lengths_.FramesPerUnit * frameTicks_; }

    // The characters on the best path, newest first, back to the first one
    // that ended at or before sinceTick (included) or as far as is held.
    void Trace(std::vector<Found>& found, std::int64_t sinceTick) const {
        found.clear();
        if (best_ == Dead || frame_ == 0) return;
        const std::int64_t newest = frame_ - 1;
        int state = 0;
        std::int64_t end = newest;
        BestNow(state, end);
        std::int64_t gapEnd = newest;
        bool inCharacter = false;
        while (newest - end < static_cast<std::int64_t>(HistoryFrames) - 1 && end >= 0) {
            const std::size_t at = Slot(end) * static_cast<std::size_t>(states_);
            const Link link = pred_[at + static_cast<std::size_t>(state)];
            const int run = link.Run();
            if (run < 0) break;
            const std::int64_t start = run == gap_ ? gapStart_[Slot(end)] : end - link.Length();
            if (run == gap_ || run == carrierStart_ || run == carrier_) {
                gapEnd = end;
                inCharacter = false;
                if (start < 0 || newest - start >= static_cast<std::int64_t>(HistoryFrames) - 1) break;
            } else if (run < nodeCount_) {
                if (state == gap_) {
                    if (found.size() == found.capacity()) break;
                    Found f;
                    f.EndTick = TickAfter(end);
                    f.GapAfterTicks = TickAfter(gapEnd) - f.EndTick;
                    f.Node = run;
                    found.push_back(f);
                    inCharacter = true;
                    if (f.EndTick <= sinceTick) break;
                }
                if (inCharacter) {
                    Found& f = found.back();
                    const std::complex<double> mix = Mix(end) - Mix(start);
                    const auto ticks = static_cast<double>(TickAfter(end) - TickAfter(start));
                    f.Evidence += MarkRatio(start, end);
                    f.MarkSquares += std::norm(mix);
                    f.MarkTicks += ticks;
                    f.MarkTicksSquared += ticks * ticks;
                    f.WeighedPower += weighedPower_[Slot(end)] * ticks;
                    f.ElementTicks += ticks;
                    const double units = tree_.Nodes()[static_cast<std::size_t>(run)].IsDash ? 3.0 : 1.0;
                    f.ElementUnits += units;
                    f.AddElement(ticks / units);
                }
            } else if (inCharacter) {
                Found& f = found.back();
                const auto ticks = static_cast<double>(TickAfter(end) - TickAfter(start));
                f.ElementTicks += ticks;
                f.ElementUnits += 1.0;
                f.AddElement(ticks);
            }
            state = run;
            end = start;
        }
    }

  private:
    // The best hypothesis at the newest frame, with the run it is in now
    // (which may have started some frames back) and the frame before it.
    double BestNow(int& state, std::int64_t& from) const {
        const std::int64_t f = frame_ - 1;
        double best = Dead;
        auto consider = [&](int s, std::int64_t start, double score) {
            if (score > best) {
                best = score;
                state = s;
                from = start;
            }
        };
        // The runs so far of a state, d frames long, the mark's with their ticks.
        const auto considerRuns = [&](int s, int least, int most, bool mark) {
            ForEachLength(Begun(s, f, least, most), [&](int d) {
                std::complex<double> sum;
                const double ratio = mark ? MarkEvidence(s, f - d, d, sum) : 0.0;
                consider(s, f - d, Score(s, f - d) + ratio);
            });
        };
        // Runs that start after this frame: the run before ends with it.
        if (best_ != Dead) consider(bestStart_, f, best_);
        const auto& nodes = tree_.Nodes();
        ForLiveNodes([&](int n) {
            const bool dash = nodes[static_cast<std::size_t>(n)].IsDash;
            const int most = dash ? lengths_.Dash.Most : lengths_.Dot.Most;
            considerRuns(n, 1, most - 1, true);
            considerRuns(nodeCount_ + n, 1, lengths_.ElementGap.Most - 1, false);
        });
        considerRuns(gap_, 1, lengths_.CharacterGap.Most, false);
        if (openGapStart_ != NoFrame) consider(gap_, openGapStart_, openGap_);
        for (const int piece : {carrierStart_, carrier_}) {
            considerRuns(piece, 1, lengths_.CarrierPiece.Most - 1, true);
        }
        // The newest frame's kind: the run it lies in.
        int run = state;
        if (from == f && best != Dead) {
            run = pred_[Slot(f) * static_cast<std::size_t>(states_) + static_cast<std::size_t>(state)].Run();
        }
        nowDown_ = (run >= 1 && run < nodeCount_) || run == carrierStart_ || run == carrier_;
        return best;
    }

    static constexpr std::int64_t NoFrame = std::numeric_limits<std::int64_t>::min() / 2;

    static std::size_t Slot(std::int64_t frame) {
        return static_cast<std::size_t>(frame) % HistoryFrames;
    }
    static std::size_t AlphaSlot(std::int64_t frame) {
        return static_cast<std::size_t>(frame) % AlphaFrames;
    }
    // The lengths d from least to most whose runs of the state, ending
    // with frame f, began after frame f - d: a bit each.
    std::uint32_t Begun(int state, std::int64_t f, int least, int most) const {
        const std::int64_t since = f - lastLive_[static_cast<std::size_t>(state)];
        if (since > most) return 0;
        constexpr auto below = [](int d) { return (std::uint32_t{1} << d) - 1U; };
        const std::uint32_t lengths = below(most + 1) & ~below(least);
        return (started_[static_cast<std::size_t>(state)] << since) & lengths;
    }
    // Calls visit(d) for each length of the bits, the shortest first.
    template <typename Visit>
    static void ForEachLength(std::uint32_t lengths, Visit&& visit) {
        for (; lengths != 0; lengths &= lengths - 1) visit(std::countr_zero(lengths));
    }
    // A state's score after a frame it was started after.
    double Score(int state, std::int64_t frame) const {
        return alpha_[static_cast<std::size_t>(state) * AlphaFrames + AlphaSlot(frame)];
    }
    // Calls visit(n) for every node whose bit is set, in the nodes' order;
    // visit may clear bits.
    template <typename Visit>
    void ForLiveNodes(Visit&& visit) const {
        for (std::size_t w = 0; w < NodeWords; ++w) {
            for (std::uint64_t bits = liveNodes_[w]; bits != 0; bits &= bits - 1) {
                visit(static_cast<int>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits))));
            }
        }
    }
    // Starts the state after frame f with the score, and where the lane
    // keeps the phase, the weighed mix of the marks the state's phase is
    // reckoned from.
    void Start(std::size_t state, std::int64_t f, double score, std::complex<double> sum) {
        const std::int64_t since = f - lastLive_[state];
        const bool held = since < static_cast<std::int64_t>(AlphaFrames);
        started_[state] = (held ? started_[state] << since : 0U) | 1U;
        alpha_[state * AlphaFrames + AlphaSlot(f)] = score;
        if (keepsPhase_) {
            // No mix, no phase to keep: a mark from there weighs its own.
            phaseSum_[state * AlphaFrames + AlphaSlot(f)] = sum;
            if (sum != std::complex<double>{}) {
                phaseLog_[state * AlphaFrames + AlphaSlot(f)] = bessel_.Log(std::sqrt(std::norm(sum)));
            }
        }
        lastLive_[state] = f;
    }
    // The sum of the frames' ratios up to the end of the frame.
    std::complex<double> Mix(std::int64_t frame) const {
        return frame < 0 ? std::complex<double>{} : mix_[Slot(frame)];
    }
    // And the same weighed by each frame's own gain, and the frames' costs.
    std::complex<double> WeighedMix(std::int64_t frame) const {
        return frame < 0 ? std::complex<double>{} : weighedMix_[Slot(frame)];
    }
    double Cost(std::int64_t frame) const { return frame < 0 ? 0.0 : costs_[Slot(frame)]; }
    std::int64_t TickAfter(std::int64_t frame) const {
        return startTick_ + std::llround(static_cast<double>(frame + 1) * frameTicks_);
    }
    int FrameLength(std::int64_t frame) const {
        return static_cast<int>(TickAfter(frame) - TickAfter(frame - 1));
    }

    // Each length's log-probability; summed to one over the range, but for
    // the gap between characters, whose lengths from its mean on count as
    // one, as if they all cost alike: a lane that tells the longer gaps
    // apart then weighs a gap at its mean, and a character split in two, as
    // the lanes that do not.
    static double LengthsTotal(const Durations& range, bool openEnded, double spread) {
        double total = openEnded ? 1.0 : 0.0;
        const int counted = openEnded ? static_cast<int>(std::ceil(range.Mean)) - 1 : range.Most;
        for (int d = range.Least; d <= counted; ++d) total += std::exp(LogLength(d, range.Mean, spread));
        return total;
    }
    template <std::size_t N>
    static void FillLengths(const Durations& range, std::array<double, N>& logs, bool openEnded, double spread) {
        const double total = std::log(LengthsTotal(range, openEnded, spread));
        for (int d = range.Least; d <= range.Most; ++d) {
            logs[static_cast<std::size_t>(d)] = LogLength(d, range.Mean, spread) - total;
        }
    }

    // A run's best ending: its score, its length in frames, and for a mark
    // the weighed mix the next mark's phase is reckoned from.
    struct Ending {
        double Score = Dead;
        int Length = 0;
        std::complex<double> Sum{};
    };
    // The best run of the state ending with frame f, over its lengths:
    // those from the frames it was started after, shortest first.
    template <std::size_t N>
    Ending EndRun(int state, std::int64_t f, const Durations& range, const std::array<double, N>& logs,
                  bool mark) const {
        Ending best;
        ForEachLength(Begun(state, f, range.Least, range.Most), [&](int d) {
            std::complex<double> sum;
            const double ratio = mark ? MarkEvidence(state, f - d, d, sum) : 0.0;
            const double v = Score(state, f - d) + logs[static_cast<std::size_t>(d)] + ratio;
            if (v > best.Score) best = {v, d, sum};
        });
        return best;
    }

    // A start for the state after this frame, from the run that ends with
    // it (its length unused for the gap between characters).
    void Offer(int state, double score, int from, int length, std::complex<double> sum = {}) {
        if (next_[static_cast<std::size_t>(state)] == Dead) offered_[offeredCount_++] = state;
        offeredBest_ = std::max(offeredBest_, score);
        if (score > next_[static_cast<std::size_t>(state)]) {
            next_[static_cast<std::size_t>(state)] = score;
            nextPred_[static_cast<std::size_t>(state)] = Link(from, length);
            if (keepsPhase_) nextSum_[static_cast<std::size_t>(state)] = sum;
        }
    }
    // A mark of the state, d frames long and ending now: its likelihood
    // ratio, and the weighed mix the next mark's phase is reckoned from.
    // Where the lane keeps the phase, the mark is weighed at the phase of
    // the marks before it (the ratio of their mix with it over their mix
    // alone), or at a phase of its own where that is the likelier, at a
    // cost but for a character's first mark.
    double MarkEvidence(int state, std::int64_t start, int d, std::complex<double>& sum) const {
        const auto length = static_cast<std::size_t>(d);
        const double own = runs_[length];
        if (!keepsPhase_) return own;
        sum = runMix_[length];
        const std::size_t at = static_cast<std::size_t>(state) * AlphaFrames + AlphaSlot(start);
        const std::complex<double> held = phaseSum_[at];
        if (held == std::complex<double>{}) return own;
        const std::complex<double> joined = held + sum;
        const double kept = bessel_.Log(std::sqrt(std::norm(joined))) - phaseLog_[at] - runCosts_[length];
        const bool first = state < nodeCount_ && tree_.Nodes()[static_cast<std::size_t>(state)].Parent == 0;
        const double apart = first ? own : own + OwnPhaseLog;
        if (kept < apart) return apart;
        sum = joined;
        return kept;
    }
    // The mix a state started after the frame reckons its phase from.
    std::complex<double> HeldSum(int state, std::int64_t start) const {
        if (!keepsPhase_) return {};
        return phaseSum_[static_cast<std::size_t>(state) * AlphaFrames + AlphaSlot(start)];
    }

    // A mark's likelihood ratio over the ticks it spans, with an unknown
    // phase: a tone of the amplitude in the noise (Rician) against the noise
    // alone (Rayleigh), its ticks' mix summed coherently. A mark's edges lie
    // anywhere within a frame, on average a quarter of one away from where
    // the frames put them: half a frame's ticks are given back, so that a
    // lane of longer frames is not the less likely for them. Each frame is
    // weighed at the amplitude learnt for it: a run through a fade counts
    // its early frames at their own strength, not at the newest frame's.
    double MarkRatio(std::int64_t start, std::int64_t end) const {
        const std::complex<double> weighed = WeighedMix(end) - WeighedMix(start);
        return bessel_.Log(std::sqrt(std::norm(weighed))) - (Cost(end) - Cost(start)) +
               0.5 * cost_ * frameTicks_;
    }
    // However clean the signal, its ticks are weighed as if a tick's power
    // stood at most mostPower over the noise's: the keying's timing then
    // still counts beside them.
    void Weigh(double amplitude, double noise, double mostPower) {
        power_ = amplitude * amplitude;
        const double weighed = std::max(noise, amplitude * amplitude / mostPower);
        gain_ = 2.0 * amplitude / weighed;
        cost_ = amplitude * amplitude / weighed;
    }

    [[gnu::flatten]] void EndFrame() {
        const std::int64_t f = frame_;
        mix_[Slot(f)] = Mix(f - 1) + frameMix_;
        weighedMix_[Slot(f)] = WeighedMix(f - 1) + gain_ * frameMix_;
        costs_[Slot(f)] = Cost(f - 1) + cost_ * frameHeard_;
        weighedPower_[Slot(f)] = power_;
        // The newest sums read once; the frames before the lane's start hold
        // nothing.
        const std::complex<double> weighedNow = weighedMix_[Slot(f)];
        const double costNow = costs_[Slot(f)];
        const double givenBack = 0.5 * cost_ * frameTicks_;
        for (int d = 1; d <= lengths_.Dash.Most; ++d) {
            const bool before = f - d < 0;
            const std::complex<double> weighed = weighedNow - (before ? 0.0 : weighedMix_[Slot(f - d)]);
            const double cost = costNow - (before ? 0.0 : costs_[Slot(f - d)]);
            runs_[static_cast<std::size_t>(d)] =
                bessel_.Log(std::sqrt(weighed.real() * weighed.real() + weighed.imag() * weighed.imag())) -
                cost + givenBack;
            if (keepsPhase_) {
                runMix_[static_cast<std::size_t>(d)] = weighed;
                runCosts_[static_cast<std::size_t>(d)] = cost - givenBack;
            }
        }
        const auto& nodes = tree_.Nodes();
        // Marks and element gaps ending with this frame, of the nodes that
        // can still end one, in the order of the nodes.
        ForLiveNodes([&](int n) {
            const auto& node = nodes[static_cast<std::size_t>(n)];
            const int markMost = node.IsDash ? lengths_.Dash.Most : lengths_.Dot.Most;
            const Ending mark =
                node.IsDash ? EndRun(n, f, lengths_.Dash, dashLog_, true)
                            : EndRun(n, f, lengths_.Dot, dotLog_, true);
            if (mark.Score != Dead) {
                if (node.Child[0] != SignTree::None || node.Child[1] != SignTree::None) {
                    Offer(nodeCount_ + n, mark.Score, n, mark.Length, mark.Sum);
                }
                // Every sign alike: no language's letters are likelier.
                if (node.IsSign) Offer(gap_, mark.Score + characterLog_, n, mark.Length, mark.Sum);
            }
            const int e = nodeCount_ + n;
            const Ending gap = EndRun(e, f, lengths_.ElementGap, elementGapLog_, false);
            if (gap.Score != Dead) {
                for (const int child : node.Child) {
                    if (child != SignTree::None) Offer(child, gap.Score, e, gap.Length, HeldSum(e, f - gap.Length));
                }
            }
            // From the next frame on, neither run can end any more.
            if (f + 1 - lastLive_[static_cast<std::size_t>(n)] > markMost &&
                f + 1 - lastLive_[static_cast<std::size_t>(e)] > lengths_.ElementGap.Most) {
                liveNodes_[static_cast<std::size_t>(n) / 64] &= ~(std::uint64_t{1} << (n % 64));
            }
        });
        // The gap between characters: the short ones by their lengths, the
        // longer ones all alike, kept as the best start so far.
        const std::int64_t flatFrom = f - (lengths_.CharacterGap.Most + 1);
        if (Begun(gap_, f, lengths_.CharacterGap.Most + 1, lengths_.CharacterGap.Most + 1) != 0) {
            const double opened = Score(gap_, flatFrom);
            if (opened >= openGap_) {
                openGap_ = opened;
                openGapStart_ = flatFrom;
            }
        }
        double gapEnding = openGapStart_ == NoFrame ? Dead : openGap_ + longGapLog_;
        std::int64_t gapStart = openGapStart_;
        std::complex<double> gapSum{};
        ForEachLength(Begun(gap_, f, lengths_.CharacterGap.Least, lengths_.CharacterGap.Most), [&](int d) {
            const double v = Score(gap_, f - d) + characterGapLog_[static_cast<std::size_t>(d)];
            if (v > gapEnding) {
                gapEnding = v;
                gapStart = f - d;
                gapSum = CarriedPhaseShare * HeldSum(gap_, f - d);
            }
        });
        if (gapEnding != Dead) {
            for (const int child : nodes[0].Child) {
                if (child != SignTree::None) Offer(child, gapEnding, gap_, 0, gapSum);
            }
        }
        gapStart_[Slot(f)] = gapStart;
        const Ending firstPiece = EndRun(carrierStart_, f, lengths_.CarrierPiece, carrierLog_, true);
        if (firstPiece.Score != Dead) {
            Offer(carrier_, firstPiece.Score, carrierStart_, firstPiece.Length);
        }
        const Ending piece = EndRun(carrier_, f, lengths_.CarrierPiece, carrierLog_, true);
        if (piece.Score != Dead) {
            Offer(carrier_, piece.Score, carrier_, piece.Length);
            Offer(gap_, piece.Score, carrier_, piece.Length);
        }
        if (gapEnding != Dead) Offer(carrierStart_, gapEnding + CarrierLog, gap_, 0);
        // The next frame's starts, trimmed to the beam.
        const double best = offeredBest_;
        offeredBest_ = Dead;
        const std::size_t at = Slot(f) * static_cast<std::size_t>(states_);
        int bestStart = states_;
        for (std::size_t i = 0; i < offeredCount_; ++i) {
            const auto s = static_cast<std::size_t>(offered_[i]);
            const double v = next_[s];
            next_[s] = Dead;
            if (v < best - Beam) continue;
            if (v == best) bestStart = std::min(bestStart, static_cast<int>(s));
            Start(s, f, v, nextSum_[s]);
            pred_[at + s] = nextPred_[s];
            if (s < static_cast<std::size_t>(gap_)) {
                const auto count = static_cast<std::size_t>(nodeCount_);
                const std::size_t n = s < count ? s : s - count;
                liveNodes_[n / 64] |= std::uint64_t{1} << (n % 64);
            }
        }
        offeredCount_ = 0;
        if (openGap_ < best - Beam) {
            openGap_ = Dead;
            openGapStart_ = NoFrame;
        }
        best_ = best;
        bestStart_ = bestStart;
        ++frame_;
    }

    const int phaseTicks_;
    const SignTree& tree_;
    const BesselTable& bessel_;
    const LaneLengths& lengths_;
    double frameTicks_;
    double spread_;  // of its lengths' logarithms
    const bool keepsPhase_;
    const int nodeCount_;
    const int states_;
    const int gap_;
    const int carrierStart_;
    const int carrier_;
    std::array<double, MostFrames + 1> dotLog_{};
    std::array<double, MostFrames + 1> dashLog_{};
    std::array<double, MostFrames + 1> elementGapLog_{};
    std::array<double, MostFrames + 1> characterGapLog_{};
    std::array<double, MostFrames + 1> carrierLog_{};  // every length alike
    double characterLog_ = 0.0;
    double longGapLog_ = 0.0;

    std::vector<double> alpha_;  // [state][frame % AlphaFrames]
    // A state's start: the run that ended there, and its length, in 16
    // bits, so that a lane's history of them is the smaller to hold.
    class Link {
      public:
        static constexpr int LengthBits = 5;
        Link() = default;
        Link(int run, int length)
            : bits_(static_cast<std::uint16_t>(static_cast<unsigned>(run + 1) << LengthBits |
                                               static_cast<unsigned>(length))) {}
        int Run() const { return (bits_ >> LengthBits) - 1; }  // -1: none
        int Length() const { return bits_ & ((1 << LengthBits) - 1); }

      private:
        std::uint16_t bits_ = 0;
    };
    static_assert(MostFrames < (1 << Link::LengthBits));
    // Every state of the tree of patterns up to MaxPatternElements long.
    static_assert(2 * (std::size_t{1} << (MaxPatternElements + 1)) + 3 < (1U << (16 - Link::LengthBits)));
    std::vector<Link> pred_;  // [frame % HistoryFrames][state]
    std::vector<std::int64_t> gapStart_;  // [frame % HistoryFrames]
    std::vector<std::complex<double>> mix_;  // and their ticks' mix, summed
    std::vector<std::complex<double>> weighedMix_;  // each frame's mix times its gain, summed
    std::vector<double> costs_;                     // and its cost, summed
    std::vector<double> weighedPower_;       // and the mark's power they were weighed with
    std::array<double, MostFrames + 1> runs_{};  // a mark's ratio by its length, ending now
    std::array<std::complex<double>, MostFrames + 1> runMix_{};  // and its weighed mix
    std::array<double, MostFrames + 1> runCosts_{};  // and its cost, less what is given back
    // Where the phase is kept: the weighed mix each state's start reckons
    // its phase from, and log I0 of its magnitude ([state][frame % AlphaFrames]).
    std::vector<std::complex<double>> phaseSum_;
    std::vector<double> phaseLog_;
    double power_ = 0.0;  // a mark's power in a tick, A^2
    double gain_ = 0.0;  // how the mix counts: 2 A / N, and each tick's cost, A^2 / N
    double cost_ = 0.0;
    std::vector<double> next_;
    std::vector<Link> nextPred_;
    std::vector<std::complex<double>> nextSum_;
    std::vector<int> offered_;  // the states offered a start this frame
    std::size_t offeredCount_ = 0;
    double offeredBest_ = Dead;  // the best of them
    std::vector<std::int64_t> lastLive_;  // the last frame each state could start after
    std::vector<std::uint32_t> started_;  // and which frames back from it, a bit each
    static_assert(AlphaFrames <= 32);
    // The nodes whose mark or element gap could still end, one bit each
    // (n / 64, n % 64): the others are passed over. The tree of patterns
    // of up to MaxPatternElements has fewer nodes than the bits.
    static constexpr std::size_t NodeWords = (std::size_t{1} << (MaxPatternElements + 1)) / 64;
    std::array<std::uint64_t, NodeWords> liveNodes_{};

    std::int64_t startTick_ = 0;
    std::int64_t frame_ = 0;
    int inFrame_ = 0;
    int frameLength_ = 0;  // the ticks of the frame being gathered
    std::complex<double> frameMix_{};
    int frameHeard_ = 0;  // the frame's ticks not masked
    double openGap_ = 0.0;
    std::int64_t openGapStart_ = NoFrame;
    mutable bool nowDown_ = false;
    double now_ = 0.0;
    double best_ = 0.0;  // the newest frame's best start, dead if none
    int bestStart_ = 0;  // and the first state, in their order, started with it
    std::array<double, GainSamples> gains_{};
    std::size_t gainNext_ = 0;
    std::size_t sampled_ = 0;
};

KeySearch::KeySearch(const SearchTables& tables, ElementSink& sink) : tree_(tables.Tree), sink_(sink) {
    for (const int ticks : LaneFrameTicks) {
        lanes_.push_back(std::make_unique<Lane>(tree_, tables.Bessel, Quarters, ticks, LengthSpread, false));
    }
    lanes_.push_back(std::make_unique<Lane>(tree_, tables.Bessel, Sixths,
                                            FollowingFrameTicks(LaneFrameTicks[0]), FollowingSpread, true));
    constexpr int Slowest = LaneFrameTicks[Following - 1];
    lanes_.push_back(std::make_unique<Lane>(tree_, tables.Bessel, Quarters, Slowest, LengthSpread, false,
                                            Slowest / 2));
    awake_.assign(lanes_.size(), true);
    score_.assign(lanes_.size(), 0.0);
    found_.reserve(64);
    Reset();
}

KeySearch::~KeySearch() = default;

// Once the speed is known, only the lanes next to the printed one search:
// a lane woken starts afresh, as after a long gap.
std::size_t KeySearch::GainBack() const {
    // Until the speed is known, every lane since the signal began: its first
    // characters are told apart by all their marks, not by the noise after.
    if (unitTicks_ <= 0.0) return GainSamples;
    const double unit = static_cast<double>(lanes_[leader_]->UnitTicks());
    return static_cast<std::size_t>(std::lround(GainUnits * unit / SampleTicks));
}

void KeySearch::Wake() {
    // The speeds' lanes in order, about the one printed or, when the lane
    // keyed to the dot prints, about the fixed lane nearest its speed.
    std::size_t anchor = leader_ == SlowestTwin ? Following - 1 : leader_;
    if (leader_ == Following) {
        const double unit = lanes_[Following]->UnitTicks();
        anchor = 0;
        double nearest = Apart(0, unit);
        for (std::size_t i = 1; i < Following; ++i) {
            const double apart = Apart(i, unit);
            if (apart < nearest) {
                anchor = i;
                nearest = apart;
            }
        }
    }
    for (std::size_t i = 0; i < Following; ++i) {
        const std::size_t apart = i > anchor ? i - anchor : anchor - i;
        // The lanes beside the speed printed search with it, unless the lane
        // keyed to the dot is the one printed: it stands between them.
        const bool beside = apart <= AwakeLanes && leader_ != Following;
        const bool awake = unitTicks_ <= 0.0 || !spelt_ || beside || apart % ScoutEvery == 0;
        if (awake && !awake_[i]) lanes_[i]->Reset(tick_);
        awake_[i] = awake;
    }
    // The slowest speed's twin searches with it until the signal is spelt,
    // and after only while it is the one printed.
    const bool twin = awake_[Following - 1] && (unitTicks_ <= 0.0 || !spelt_ || leader_ == SlowestTwin);
    if (twin && !awake_[SlowestTwin]) lanes_[SlowestTwin]->Reset(tick_);
    awake_[SlowestTwin] = twin;
    // Once the speed is known, a lane keyed to its dot: the fixed lanes'
    // dots are up to a tenth away from it, and each mark's edges then drift
    // across the frames. It is set afresh when the dot has moved, unless it
    // is the one printed.
    if (unitTicks_ <= 0.0) {
        awake_[Following] = false;
        ListAwake();
        return;
    }
    const double frameTicks =
        std::clamp(unitTicks_ / Sixths.FramesPerUnit, FollowingFrameTicks(LaneFrameTicks[0]),
                   FollowingFrameTicks(LaneFrameTicks[Following - 1]));
    Lane& following = *lanes_[Following];
    if (!awake_[Following] ||
        (leader_ != Following && std::abs(std::log(following.FrameTicks() / frameTicks)) > RetuneRatio)) {
        following.Retune(tick_, frameTicks);
    }
    awake_[Following] = true;
    ListAwake();
}

void KeySearch::ListAwake() {
    awakeCount_ = 0;
    for (std::size_t i = 0; i < lanes_.size(); ++i) {
        if (awake_[i]) awakeLanes_[awakeCount_++] = i;
    }
}

double KeySearch::Apart(std::size_t lane, double unitTicks) const {
    return std::abs(std::log(lanes_[lane]->UnitTicks() / unitTicks));
}

void KeySearch::Reset() {
    for (auto& lane : lanes_) lane->Reset(tick_);
    std::fill(awake_.begin(), awake_.end(), true);
    awake_[Following] = false;
    ListAwake();
    std::fill(score_.begin(), score_.end(), 0.0);
    leader_ = 6;  // about 20 WPM
    printedEndTick_ = tick_;
    shownEndTick_ = tick_;
    wordOpen_ = false;
    keyDown_ = false;
    unitTicks_ = 0.0;
    unitCount_ = 0;
    decided_ = 0;
    markShare_ = 1.0;
    wordGapUnits_ = DefaultWordGapUnits;
    longGapCount_ = 0;
    longGapNext_ = 0;
    hold_.Clear();
    streamCount_ = 0;
    bannedUnitTicks_ = 0.0;
    spelt_ = false;
    ForgetTiming();
}

void KeySearch::Step(std::complex<double> tick, double amplitude, double noise, bool masked) {
    ++tick_;
    noise_ = noise;
    const double mostPower = UnitEvidence / (unitTicks_ > 0.0 ? unitTicks_ : StartUnitTicks);
    bool leaderFrame = false;
    for (std::size_t k = 0; k < awakeCount_; ++k) {
        const std::size_t i = awakeLanes_[k];
        if (lanes_[i]->Step(tick, amplitude, noise, mostPower, masked) && i == leader_) leaderFrame = true;
    }
    if (tick_ % SampleTicks == 0) {
        for (std::size_t k = 0; k < awakeCount_; ++k) lanes_[awakeLanes_[k]]->Sample();
        ChooseLeader();
        Wake();
    }
    if (leaderFrame) Commit(false);
    keyDown_ = lanes_[leader_]->KeyDown();
}

void KeySearch::EndOfSignal() {
    lanes_[leader_]->Close();
    Commit(true);
    for (auto& lane : lanes_) lane->Reset(tick_);
    printedEndTick_ = tick_;
}

// Whether a lock on one sign was dropped at about the lane's dot.
bool KeySearch::Banned(std::size_t lane) const {
    return bannedUnitTicks_ > 0.0 && Apart(lane, bannedUnitTicks_) < BannedApart;
}

// The lane printed: the lanes are compared over the last seconds (as
// many dots of the printed lane, or as long as both have searched since
// they were woken), and one that has explained them clearly better than
// the printed lane takes the lead. Among the lanes about as good as the
// best (a lane that reads every dot as a character of its own explains as
// many marks, but pays for every sign it spells), the one whose dot is
// nearest the dot the printed characters were keyed with, so that the
// frames are the finest that fit; until the speed is known, the best.
void KeySearch::ChooseLeader() {
    const Lane& leader = *lanes_[leader_];
    const std::size_t window = GainBack();
    double bestGain = Banned(leader_) ? -std::numeric_limits<double>::infinity() : 0.0;
    std::size_t best = leader_;
    for (std::size_t i = 0; i < lanes_.size(); ++i) {
        score_[i] = -std::numeric_limits<double>::infinity();
        // A lane woken lately has not searched long enough to be judged,
        // nor to hold the characters not yet printed.
        if (!awake_[i] || Banned(i) ||
            (unitTicks_ > 0.0 && i != leader_ && lanes_[i]->Sampled() < window)) {
            continue;
        }
        const std::size_t back = std::min(window, leader.Sampled());
        score_[i] = lanes_[i]->Gain(back) - leader.Gain(back);
        if (score_[i] > bestGain) {
            bestGain = score_[i];
            best = i;
        }
    }
    if (unitTicks_ <= 0.0) {
        leader_ = best;
        return;
    }
    const auto near = [&](std::size_t i) { return awake_[i] && score_[i] >= bestGain - LeadMargin; };
    const auto distance = [&](std::size_t i) { return Apart(i, unitTicks_); };
    std::size_t nearest = best;
    for (std::size_t i = 0; i < lanes_.size(); ++i) {
        if (near(i) && distance(i) < distance(nearest)) nearest = i;
    }
    // The lane keyed to the dot is the one to print whenever it is about as
    // good; another takes over only when clearly better.
    const double margin = marksWeak_ ? WeakSwitchMargin : SwitchMargin;
    if (bestGain >= margin || nearest == Following) leader_ = nearest;
}

void KeySearch::Commit(bool all) {
    const Lane& lane = *lanes_[leader_];
    const double unit = static_cast<double>(lane.UnitTicks());
    // Gaps are weighed against the dot the characters are keyed with, which
    // a lane's own dot only comes near.
    const double gapUnit = unitTicks_ > 0.0 ? unitTicks_ : unit;
    // Until a character has been printed, as long as the slowest lane that
    // explains the signal nearly as well needs: a slower sending's first
    // character is not printed as a faster lane reads it.
    double lagUnit = unit;
    if (unitTicks_ <= 0.0) {
        for (std::size_t i = 0; i < lanes_.size(); ++i) {
            if (awake_[i] && score_[i] >= score_[leader_] - SlowerMargin) {
                lagUnit = std::max(lagUnit, static_cast<double>(lanes_[i]->UnitTicks()));
            }
        }
    }
    const double lagUnits = std::max(LagUnits, wordGapUnits_ + LagPastWordGapUnits);
    const double lag = all ? 0.0
                           : std::min(lagUnits * lagUnit,
                                      MostLagAt20Wpm + (lagUnit - 60.0) * MostLagPerTick);
    // Characters within half a dot of the last one printed are that one,
    // as another lane found it.
    const std::int64_t since = printedEndTick_ + static_cast<std::int64_t>(0.5 * unit);
    lane.Trace(found_, since);
    const std::int64_t until = tick_ - static_cast<std::int64_t>(lag);
    for (std::size_t i = found_.size(); i-- > 0;) {
        const Found& f = found_[i];
        if (f.EndTick <= since || f.EndTick > until) continue;
        if (wordOpen_) {
            // The gap before it: from the last character shown (one too
            // weak to show is gap) to its start, where the character before
            // it was traced, else as far back as its own elements reach.
            const double start =
                i + 1 < found_.size()
                    ? static_cast<double>(found_[i + 1].EndTick + found_[i + 1].GapAfterTicks)
                    : static_cast<double>(f.EndTick) - f.ElementTicks;
            const bool word = start - static_cast<double>(shownEndTick_) > wordGapUnits_ * gapUnit;
            if (word) {
                WordEnd();
            }
        }
        if (i + 1 < found_.size()) LearnGap(static_cast<double>(found_[i + 1].GapAfterTicks) / gapUnit);
        if (!Print(f)) return;
    }
    if (!wordOpen_) return;
    const std::int64_t gapSoFar =
        found_.empty() ? tick_ - shownEndTick_
                       : (found_[0].EndTick <= printedEndTick_
                              ? found_[0].EndTick + found_[0].GapAfterTicks - shownEndTick_
                              : 0);
    if (all || static_cast<double>(gapSoFar) > wordGapUnits_ * gapUnit) WordEnd();
}

void KeySearch::WordEnd() {
    if (open_) {
        sink_.OnWordEnd();
    } else {
        hold_.WordEnd();
    }
    wordOpen_ = false;
}

void KeySearch::SetOpen(bool open) {
    if (open && !open_) {
        const double unit = unitTicks_ > 0.0 ? unitTicks_ : lanes_[leader_]->UnitTicks();
        hold_.Release(sink_, tick_ - static_cast<std::int64_t>(HeldUnits * unit));
    }
    open_ = open;
}

// False when the character dropped the lock it was printed by.
bool KeySearch::Print(const Found& found) {
    const std::int64_t printedBefore = printedEndTick_;
    printedEndTick_ = found.EndTick;
    if (found.Evidence < LeastEvidence) return true;
    const ElementPattern pattern = tree_.Nodes()[static_cast<std::size_t>(found.Node)].Pattern;
    const std::int64_t shownBefore = shownEndTick_;
    shownEndTick_ = found.EndTick;
    wordOpen_ = true;
    if (!open_) {
        hold_.Character(pattern, found.EndTick);
        return true;
    }
    // The marks' own power: each mark's mix, summed, has the amplitude
    // times its ticks, with the noise of as many ticks on top.
    // Over the power they were weighed with then, it tells how far off
    // the level learnt from the envelope is, as the signal fades or not.
    if (found.MarkTicksSquared > 0.0 && found.WeighedPower > 0.0) {
        const double power = (found.MarkSquares - found.MarkTicks * noise_) / found.MarkTicksSquared;
        markShare_ = power / (found.WeighedPower / found.MarkTicks);
        ++decided_;
    }
    sink_.OnCharacter(pattern);
    if (DropsLock(pattern, printedBefore, shownBefore)) return false;
    spelt_ = spelt_ || pattern.Length > 1;
    LearnTiming(found);
    if (found.ElementUnits > 0.0) {
        const double unit = found.ElementTicks / found.ElementUnits;
        // A character keyed far faster or slower than the dot: the speed
        // has changed, and the dot follows it within a few characters.
        const bool changed = unitTicks_ > 0.0 && std::abs(std::log(unit / unitTicks_)) > SpeedChangeRatio;
        // The first characters' dots are averaged alike.
        unitCount_ = std::min(unitCount_ + 1, FirstUnits);
        const double weight = std::max(changed ? ChangedUnitWeight : UnitWeight, 1.0 / unitCount_);
        unitTicks_ = unitTicks_ > 0.0 ? unitTicks_ + weight * (unit - unitTicks_) : unit;
    }
    return true;
}

// The spread of the sending's element lengths about its own dot, within each
// character of three elements or more (so that a change of speed between
// characters does not count): the lane keyed to the dot then expects lengths
// as steady as the sending's. A keyer's or a program's sending is copied
// the better for it at the edge of the noise, a hand's keeps the spread it
// needs.
void KeySearch::LearnTiming(const Found& found) {
    if (found.Elements < 3) return;
    double logs = 0.0;
    double squares = 0.0;
    for (std::size_t i = 0; i < found.Elements; ++i) {
        const double x = std::log(found.Lengths[i]);
        logs += x;
        squares += x * x;
    }
    const auto n = static_cast<double>(found.Elements);
    const double variance = std::max(0.0, (squares - logs * logs / n) / (n - 1.0));
    timingCount_ = std::min(timingCount_ + 1, FirstTimings);
    timingVariance_ += std::max(TimingWeight, 1.0 / timingCount_) * (variance - timingVariance_);
    if (timingCount_ < LeastTimings) return;
    const double wanted = std::clamp(std::sqrt(timingVariance_ + FrameSpread * FrameSpread), LeastSpread,
                                     FollowingSpread);
    Lane& following = *lanes_[Following];
    if (std::abs(std::log(wanted / following.Spread())) > SpreadChangeRatio) following.SetSpread(wanted);
}

double KeySearch::ExpectedSpread() const { return lanes_[Following]->Spread(); }

void KeySearch::ForgetTiming() {
    timingVariance_ = 0.0;
    timingCount_ = 0;
    if (lanes_[Following]->Spread() != FollowingSpread) lanes_[Following]->SetSpread(FollowingSpread);
}

// Whether the sign printed makes a stream of one sign long enough to drop
// the lock; if so it is dropped.
bool KeySearch::DropsLock(ElementPattern pattern, std::int64_t printedBefore, std::int64_t shownBefore) {
    const bool again = pattern.Length == 1 && streamCount_ > 0 && pattern.Bits == streamPattern_.Bits;
    streamCount_ = again ? streamCount_ + 1 : (pattern.Length == 1 ? 1 : 0);
    streamPattern_ = pattern;
    if (streamCount_ == 1) {
        streamPrintedEndTick_ = printedBefore;
        streamShownEndTick_ = shownBefore;
    }
    if (streamCount_ < StreamCharacters) return false;
    const double banned = lanes_[leader_]->UnitTicks();
    if (wordOpen_) WordEnd();
    if (spelt_) {
        Reset();
    } else {
        printedEndTick_ = streamPrintedEndTick_;
        shownEndTick_ = streamShownEndTick_;
        streamCount_ = 0;
        unitTicks_ = 0.0;
        unitCount_ = 0;
        ForgetTiming();
    }
    bannedUnitTicks_ = banned;
    ChooseLeader();
    Wake();
    return true;
}

void KeySearch::LearnGap(double units) {
    if (!(units > 0.0) || units > LongestLearntGapUnits) return;
    if (units < 2.0) return;
    longGaps_[longGapNext_] = units;
    longGapNext_ = (longGapNext_ + 1) % GapWindow;
    longGapCount_ = std::min(longGapCount_ + 1, GapWindow);
    const LogSplit s = SplitInTwo(std::span<const double>(longGaps_.data(), longGapCount_));
    wordGapUnits_ = s.High >= WordSplitRatio * s.Low
                        ? std::sqrt(s.Low * s.High)
                        : std::max(DefaultWordGapUnits, SingleGroupWordFactor * s.All);
    wordGapUnits_ = std::clamp(wordGapUnits_, LeastWordGapUnits, MostWordGapUnits);
}

}  // namespace keylark::adaptive
