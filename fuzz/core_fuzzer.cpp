// The decoder as the program drives it: blocks arrive and timer ticks run,
// with every menu command in between, and the two modal boxes (the pane-full
// notice and the buffer-full prompt, with its save) running more blocks,
// ticks and commands in their nested message loops. After every step at the
// top level the decoder's invariants are checked; a broken one aborts, as
// does any sanitizer report (a freed buffer read, a store overrun, a
// float-to-integer conversion of a non-finite value).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/decoder.h"
#include "core/decoder_outlet.h"
#include "core/processing_cycle.h"
#include "core/status_line.h"
#include "core/text_output.h"
#include "signal/morse_signal.h"

namespace keylark {
namespace {

// The edit control's default text limit: past it the pane-full notice opens.
constexpr std::size_t PaneLimit = 30000;
// Bounds that keep one input quick.
constexpr int MaxBlocks = 16;
constexpr int MaxNesting = 2;

void Require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

template <std::size_t Capacity>
void RequireWithinCapacity(const FixedText<Capacity>& text, const char* what) {
    Require(text.Length() <= text.kMaxLength && text.CStr()[text.Length()] == u'\0', what);
}

// Where the blocks' samples come from: keyed Morse of fuzzed text, speed,
// pitch and noise; the fuzz bytes themselves; a square wave of any level; or
// digital silence.
class SampleSource {
  public:
    void FillBlock(FuzzedDataProvider& data, std::span<std::int16_t> block) {
        switch (data.ConsumeIntegralInRange(0, 3)) {
            case 0:
                FillKeyed(data, block);
                break;
            case 1:
                FillRaw(data, block);
                break;
            case 2:
                FillSquare(data, block);
                break;
            default:
                std::fill(block.begin(), block.end(), 0);
                break;
        }
    }

  private:
    void FillKeyed(FuzzedDataProvider& data, std::span<std::int16_t> block) {
        while (keyed_.size() - next_ < block.size()) {
            keyed_.erase(keyed_.begin(), keyed_.begin() + static_cast<std::ptrdiff_t>(next_));
            next_ = 0;
            const std::vector<std::int16_t> more = KeyMore(data);
            // Nothing to key: the block is silence after what there was.
            if (more.empty()) keyed_.resize(block.size(), 0);
            keyed_.insert(keyed_.end(), more.begin(), more.end());
        }
        std::copy_n(keyed_.begin() + static_cast<std::ptrdiff_t>(next_), block.size(),
                    block.begin());
        next_ += block.size();
    }

    static std::vector<std::int16_t> KeyMore(FuzzedDataProvider& data) {
        std::string text;
        for (const char c : data.ConsumeRandomLengthString(8)) {
            if (c == ' ' || !PatternFor(c).empty()) text.push_back(c);
        }
        SignalOptions options;
        options.WordsPerMinute = data.ConsumeIntegralInRange(8, 40);
        options.ToneHz = data.PickValueInArray({250.0, 500.0, 700.0, 1000.0, 3000.0});
        options.Amplitude = data.ConsumeIntegralInRange(0, 100) / 100.0;
        if (data.ConsumeBool()) options.SnrDb = data.ConsumeIntegralInRange(-10, 40);
        options.Seed = data.ConsumeIntegral<std::uint32_t>();
        options.LeadSeconds = data.ConsumeIntegralInRange(0, 20) / 10.0;
        options.TrailSeconds = data.ConsumeIntegralInRange(0, 20) / 10.0;
        options.WordGapDots = data.ConsumeIntegralInRange(7, 40);
        return KeyText(text, options);
    }

    static void FillRaw(FuzzedDataProvider& data, std::span<std::int16_t> block) {
        const std::vector<std::uint8_t> bytes =
            data.ConsumeBytes<std::uint8_t>(2 * data.ConsumeIntegralInRange(1, 512));
        if (bytes.size() < 2) {
            std::fill(block.begin(), block.end(), 0);
            return;
        }
        const std::size_t samples = bytes.size() / 2;
        for (std::size_t i = 0; i < block.size(); ++i) {
            const std::size_t at = 2 * (i % samples);
            block[i] = static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8);
        }
    }

    static void FillSquare(FuzzedDataProvider& data, std::span<std::int16_t> block) {
        const auto level = data.ConsumeIntegral<std::int16_t>();
        const auto low = data.ConsumeBool() ? static_cast<std::int16_t>(-32768) : std::int16_t{0};
        const auto halfPeriod = data.ConsumeIntegralInRange<std::size_t>(1, 2 * block.size());
        for (std::size_t i = 0; i < block.size(); ++i) {
            block[i] = (i / halfPeriod) % 2 == 0 ? level : low;
        }
    }

    std::vector<std::int16_t> keyed_;
    std::size_t next_ = 0;
};

// The log's words, checked against its layout as it is read: each word, a
// blank, and a line break after every word but each tenth.
class LogReader {
  public:
    // Reads what was added to the log since the last call.
    void ReadNew(std::u16string_view log, std::vector<std::u16string>& words) {
        while (read_ < log.size()) {
            const std::size_t blank = log.find(u' ', read_);
            Require(blank != std::u16string_view::npos, "each word in the log ends with a blank");
            const std::u16string_view word = log.substr(read_, blank - read_);
            Require(word.find_first_of(u"\r\n") == std::u16string_view::npos,
                    "a word in the log holds no line break");
            words.emplace_back(word);
            read_ = blank + 1;
            if (++wordsRead_ % 10 != 0) {
                Require(log.substr(read_, 2) == u"\r\n", "a log line ends with CR LF");
                read_ += 2;
            }
        }
    }
    std::int32_t WordsRead() const { return wordsRead_; }
    void Restart() { *this = LogReader{}; }

  private:
    std::size_t read_ = 0;
    std::int32_t wordsRead_ = 0;
};

class Harness : public DecoderOutlet {
  public:
    explicit Harness(FuzzedDataProvider& data) : data_(data) {}

    void Run() {
        if (data_.ConsumeBool()) FillLogNearlyFull();
        // Text from earlier in the run, so that the pane fills within a few blocks.
        if (data_.ConsumeBool()) paneLength_ = PaneLimit - data_.ConsumeIntegralInRange(0, 100);
        // The program starts capturing as soon as its message loop runs.
        Start();
        while (data_.remaining_bytes() > 0 && blocks_ < MaxBlocks) {
            RunStep(data_.ConsumeEnum<Step>());
            CheckInvariants();
        }
    }

    // The display reads the status line after every block: S/N may be
    // infinite or not a number here.
    void DrawOverlay(const Decoder& decoder) override {
        const std::u16string line = FormatStatusLine(ReadStatusLine(decoder));
        Require(!line.empty(), "the status line has figures");
    }

    // The pane receives pairs: a pattern and "|", or a word and CR LF.
    void AppendToLogView(std::u16string_view text) override {
        Require(decoder_->Guard.PassInProgress,
                "the pane is written only while a block is processed");
        if (text == u"|" || text == u"\r\n") {
            Require(pairOpen_, "a bar or line break follows a pattern or word");
            if (text == u"|") {
                Require(lastAppended_.find_first_not_of(u".-") == std::u16string::npos &&
                            lastAppended_.size() < ElementPatternCapacity,
                        "the pane's pattern is dots and dashes that fit the pattern store");
            } else {
                echoedWords_.push_back(lastAppended_);
            }
            pairOpen_ = false;
        } else {
            Require(!pairOpen_, "a pattern or word is followed by its bar or line break");
            lastAppended_.assign(text);
            pairOpen_ = true;
        }
        paneLength_ += text.size();
        if (paneLength_ > PaneLimit) {
            // "Edit buffer exhausted. Will be cleared.": a modal box, then an empty pane.
            NestedSteps();
            paneLength_ = 0;
        }
    }

    bool AskSaveFullBuffer() override {
        Require(decoder_->Guard.PassInProgress, "the log fills only while a block is processed");
        Require(decoder_->Text.LogBuffer.Length() > LogLimit, "the prompt comes with a full log");
        NestedSteps();
        const bool yes = data_.ConsumeBool();
        // The log is emptied as soon as the prompt, or the save after it, returns.
        if (!yes) NoteLogEmptied();
        saving_ = yes;
        return yes;
    }

    void SaveLog(const Decoder&) override {
        Require(saving_, "the log is saved only after Yes");
        saving_ = false;
        NestedSteps();  // the save dialog's message loop
        NoteLogEmptied();
    }

    void StartDeferredCapture() override {
        Require(!decoder_->Guard.PassInProgress, "a deferred start waits for the pass to end");
        Start();
    }

  private:
    enum class Step {
        Block,
        Tick,
        Calibrate,
        NoFilter,
        Filter250,
        Filter500,
        Filter1000,
        MoreSensitive,
        LessSensitive,
        StartStop,
        ClearLog,
        kMaxValue = ClearLog
    };

    void RunStep(Step step) {
        Decoder& d = *decoder_;
        switch (step) {
            case Step::Block:
                DeliverBlock();
                break;
            case Step::Tick:
                Tick();
                break;
            case Step::Calibrate:
                Calibrate(d);
                break;
            case Step::NoFilter:
                SetFilterMode(d, 0);
                break;
            case Step::Filter250:
                SetFilterMode(d, 250);
                break;
            case Step::Filter500:
                SetFilterMode(d, 500);
                break;
            case Step::Filter1000:
                SetFilterMode(d, 1000);
                break;
            case Step::MoreSensitive:
                IncreaseSensitivity(d);
                break;
            case Step::LessSensitive:
                DecreaseSensitivity(d);
                break;
            case Step::StartStop:
                StartStopCommand();
                break;
            case Step::ClearLog:
                NoteLogEmptied();
                keylark::ClearLog(d.Text);
                paneLength_ = 0;
                break;
        }
    }

    // What a modal box's message loop delivers while it is open.
    void NestedSteps() {
        if (nesting_ == MaxNesting) return;
        ++nesting_;
        for (int n = data_.ConsumeIntegralInRange(0, 4); n > 0; --n) {
            RunStep(data_.ConsumeEnum<Step>());
        }
        --nesting_;
    }

    // A full buffer from the device: copied whole and counted, also after a
    // stop (the reset gives the buffers back).
    void DeliverBlock() {
        Decoder& d = *decoder_;
        if (d.Buffers.AnalysisBuffer == nullptr) return;
        source_.FillBlock(data_, {d.Buffers.AnalysisBuffer, d.Settings.BlockLength});
        ++d.State.BlockCount;
        ++blocks_;
    }

    void Tick() {
        const std::int32_t processed = decoder_->State.BlocksProcessed;
        const bool nested = decoder_->Guard.PassInProgress;
        ProcessingCycle(*decoder_, *this);
        Require(!nested || decoder_->State.BlocksProcessed == processed,
                "a tick inside a pass processes nothing");
    }

    // The Start/Stop command as capture carries it out on the decoder.
    void StartStopCommand() {
        Decoder& d = *decoder_;
        if (d.Guard.StartDeferred) {
            d.Guard.StartDeferred = false;
            return;
        }
        if (d.State.Capturing) {
            d.State.Capturing = false;
            d.State.BlockCount = 0;
            d.State.BlocksProcessed = 0;
        } else if (!DeferStartWhilePassRuns(d)) {
            Start();
        }
    }

    // A capture start: the old working buffers are released before fresh
    // zero-filled ones are taken, so a pass still walking them reads freed memory.
    void Start() {
        Decoder& d = *decoder_;
        const std::size_t n = d.Settings.BlockLength;
        analysis_.reset();
        envelope_.reset();
        analysis_ = std::make_unique<std::int16_t[]>(n);
        envelope_ = std::make_unique<double[]>(n);
        d.Buffers.AnalysisBuffer = analysis_.get();
        d.Buffers.EnvelopeArray = envelope_.get();
        d.Buffers.AnalysisBufferBytes = static_cast<std::uint32_t>(n * sizeof(std::int16_t));
        d.State.Capturing = true;
        d.State.RangeLow = -32768;
        d.State.RangeHigh = 32767;
        d.State.BlockCount = 0;
        d.State.BlocksProcessed = 0;
    }

    // Words decoded before the run, so that the log fills within a few blocks:
    // long ones up to the last few hundred characters, then a fuzzed one.
    void FillLogNearlyFull() {
        const std::u16string longWord(WordBufferCapacity - 1, u'E');
        const std::u16string word = data_.PickValueInArray({u"E", u"CQ", u"", u"TEST"});
        const std::size_t room = LogLimit - data_.ConsumeIntegralInRange<std::size_t>(0, 40);
        const FixedText<LogBufferCapacity>& log = decoder_->Text.LogBuffer;
        while (log.Length() + 600 < room) CompleteWordBeforeTheRun(longWord);
        while (log.Length() + word.size() + 3 <= room) CompleteWordBeforeTheRun(word);
    }

    void CompleteWordBeforeTheRun(const std::u16string& word) {
        Decoder& d = *decoder_;
        d.Text.WordBuffer.Append(word);
        CompleteWord(d, *this);
        d.Text.WordBuffer.Clear();
        echoedWords_.push_back(word);
    }

    // The log is about to be emptied: what it holds is read to its end first.
    void NoteLogEmptied() {
        log_.ReadNew(decoder_->Text.LogBuffer.View(), loggedWords_);
        log_.Restart();
    }

    void CheckInvariants() {
        const Decoder& d = *decoder_;
        const DecoderState& st = d.State;
        Require(!d.Guard.PassInProgress, "no pass is left running");
        Require(st.DotLength > 0, "DotLength is positive");
        Require(st.WordGapAverage > 0, "WordGapAverage is positive");
        Require(st.WordsPerMinute >= 0, "WordsPerMinute is not negative");
        for (const std::int32_t count :
             {st.CalibrationCount, st.DotHistoryCount, st.WordGapCount}) {
            Require(count >= 0 && count <= static_cast<std::int32_t>(HistorySlots),
                    "a history count stays within its ten slots");
        }
        const TextState& text = d.Text;
        RequireWithinCapacity(text.ElementPattern, "the element pattern fits its store");
        RequireWithinCapacity(text.WordBuffer, "the word fits its store");
        RequireWithinCapacity(text.TickerLine, "the large-type line fits its store");
        RequireWithinCapacity(text.LogBuffer, "the log fits its store");
        Require(text.ElementPattern.View().find_first_not_of(u".-") == std::u16string_view::npos,
                "the element pattern is dots and dashes");
        Require(text.LogBuffer.Length() <= LogLimit, "a full log has been emptied");

        // Every word echoed into the pane is in an emptied log or the current
        // one, in order, once.
        log_.ReadNew(text.LogBuffer.View(), loggedWords_);
        Require(log_.WordsRead() == text.WordCount, "WordCount counts the log's words");
        Require(!pairOpen_, "the pane's last pattern or word has its end");
        Require(loggedWords_.size() == echoedWords_.size(),
                "as many words in the logs as in the pane");
        const auto from = static_cast<std::ptrdiff_t>(wordsCompared_);
        Require(std::equal(loggedWords_.begin() + from, loggedWords_.end(),
                           echoedWords_.begin() + from),
                "the logs hold the pane's words in order");
        wordsCompared_ = loggedWords_.size();
    }

    FuzzedDataProvider& data_;
    // On the heap: the log store alone is some 128 KiB.
    std::unique_ptr<Decoder> decoder_ = std::make_unique<Decoder>();
    std::unique_ptr<std::int16_t[]> analysis_;
    std::unique_ptr<double[]> envelope_;
    SampleSource source_;
    int blocks_ = 0;
    int nesting_ = 0;
    bool saving_ = false;

    std::u16string lastAppended_;
    bool pairOpen_ = false;
    std::size_t paneLength_ = 0;
    std::vector<std::u16string> echoedWords_;
    // The words of every log, the emptied ones and the current one, in order.
    std::vector<std::u16string> loggedWords_;
    std::size_t wordsCompared_ = 0;
    LogReader log_;
};

}  // namespace
}  // namespace keylark

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    keylark::Harness(data).Run();
    return 0;
}
