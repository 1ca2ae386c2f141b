/*
 * Runs generated Morse through StreamDecoder and compares the text that DecodedTextWriter puts
 * out, captured in memory, with what was keyed. The cases vary where the sound ends within a
 * block, since the last word has to come out without a following word to complete it. The log test
 * uses no sound: it completes words directly until the log overflows.
 */
#include "decoding/stream_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "core/decoder.h"
#include "core/text_output.h"
#include "core/text_state.h"
#include "decoding/decoded_text_writer.h"
#include "output/checked_output.h"
#include "signal/morse_signal.h"

namespace keylark {
namespace {

constexpr std::size_t Block = 40960;
constexpr const char* Text = "VVV VVV CQ DE K1ABC TEST";

// Captures what a writer writes.
class MemoryFile {
  public:
    // The members are initialised in declaration order, so the pointer and size exist before
    // open_memstream takes their addresses, and the file before the output that writes to it.
    MemoryFile() : file_(open_memstream(&data_, &size_)), output_(file_, "the text") {}
    ~MemoryFile() {
        std::fclose(file_);
        std::free(data_);
    }
    CheckedOutput& get() { return output_; }
    std::string Contents() const {
        // The stream brings the pointer and size up to date only on a flush or close.
        std::fflush(file_);
        return {data_, size_};
    }

  private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* file_;
    CheckedOutput output_;
};

std::string DecodeWords(const std::vector<std::int16_t>& samples) {
    auto decoder = std::make_unique<Decoder>();
    MemoryFile out;
    DecodedTextWriter writer(*decoder, TextFormat::Words, out.get());
    StreamDecoder stream(*decoder, writer);
    stream.Feed(samples);
    stream.Finish();
    // This comes after the stream's Finish, which can still send the last word to the writer.
    writer.Finish();
    return out.Contents();
}

// Samples of Text ending after `trail` samples of the options' background.
std::vector<std::int16_t> Keyed(SignalOptions options, std::size_t trail) {
    // The cast avoids integer division: 2000 samples at 8000 Hz are 0.25 s, not 0.
    options.TrailSeconds = static_cast<double>(trail) / options.SampleRate;
    return KeyText(Text, options);
}

TEST(StreamDecoder, TheLastWordCompletesAndNothingIsAdded) {
    SignalOptions noisy;
    noisy.SnrDb = 30;
    SignalOptions clean;
    const std::size_t keyed = Keyed(noisy, 0).size();
    // The end of the block after the one in which the keying ends. With 100000 keyed samples,
    // 100000 / 40960 is 2, so the boundary is 4 * 40960 = 163840 and the fourth block holds
    // background alone.
    const std::size_t boundary = (keyed / Block + 2) * Block;
    struct Case {
        const char* what;
        SignalOptions options;
        std::size_t trail;
        std::size_t cut;  // samples taken off the end
    };
    const Case cases[] = {
        {"noise into a last block of noise alone", noisy, boundary + 2000 - keyed, 0},
        {"noise to the end of a whole block", noisy, boundary - keyed, 0},
        {"noise after the last mark in the same block", noisy, 8000, 0},
        {"silence after the last mark in the same block", clean, 2000, 0},
        {"cut inside the last dash", noisy, 0, 400},
    };
    for (const Case& c : cases) {
        std::vector<std::int16_t> samples = Keyed(c.options, c.trail);
        samples.resize(samples.size() - c.cut);
        EXPECT_EQ(DecodeWords(samples), std::string(Text) + " \n") << c.what;
    }
}

// Finish with nothing fed must not make up an empty block.
TEST(StreamDecoder, NoSamplesNoBlocks) {
    auto decoder = std::make_unique<Decoder>();
    int blocks = 0;
    DecoderOutlet outlet;
    StreamDecoder stream(*decoder, outlet, [&](const Decoder&, std::int32_t) { ++blocks; });
    stream.Finish();
    EXPECT_EQ(blocks, 0);
}

TEST(DecodedTextWriter, AFullLogIsWrittenBeforeTheDecoderEmptiesIt) {
    auto decoder = std::make_unique<Decoder>();
    MemoryFile out;
    DecodedTextWriter writer(*decoder, TextFormat::Log, out.get());
    // The log rule: each word, a blank, and a line break except after each
    // tenth word since the log was last emptied, which happens past 65500.
    std::string expected;
    std::size_t logLength = 0;
    int wordCount = 0;
    bool emptied = false;
    // A word adds 6.8 characters on average, blank and line breaks included, so 12000 words make
    // about 81600 and pass the limit once.
    for (int i = 0; i < 12000; ++i) {
        const std::u16string word = u"W" + std::u16string(i % 7, u'E');
        decoder->Text.WordBuffer.Append(word);
        // Word end as the decoder echoes it.
        CompleteWord(*decoder, writer);
        writer.AppendToLogView(decoder->Text.WordBuffer.View());
        writer.AppendToLogView(u"\r\n");
        // CompleteWord leaves the word in its store, so without this the next one would be
        // appended to it.
        decoder->Text.WordBuffer.Clear();

        const std::string piece = ToLogBytes(word) + " " + (++wordCount % 10 != 0 ? "\r\n" : "");
        expected += piece;
        logLength += piece.size();
        // Tested after the whole word is in: a log of exactly 65500 stays, and the word that
        // passes the limit is still part of the expected text.
        if (logLength > LogLimit) {
            logLength = 0;
            wordCount = 0;
            emptied = true;
        }
    }
    ASSERT_TRUE(emptied);
    EXPECT_EQ(out.Contents(), expected);
}

}  // namespace
}  // namespace keylark
