// Callsigns told from other words by their structure, and the watch over one
// signal's words that says when a callsign is being given out: heard after
// CQ, TEST or DE (the same call repeated in between), and heard before, so
// that one busted copy is never posted. SpotRules widens that for weak
// signals, whose words come through with letters lost.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace keylark::skim {

// A prefix with its area digit and a suffix of letters (K1ABC, 9A1AA,
// 2E0ABC), with at most a country prefix before it (DL/K1ABC, VP2E/K1ABC)
// and a portable form after it (/P, /M, /MM, /AM, /QRP, /A, /digit).
bool IsCallsign(std::string_view word);

inline constexpr std::size_t WordCapacity = 16;

// A word short enough to keep, in place.
struct Word {
    std::array<char, WordCapacity> Text{};
    std::uint8_t Length = 0;
    std::int64_t Tick = 0;  // when it ended

    std::string_view View() const { return {Text.data(), Length}; }
    bool Append(char c);
};

enum class SpotContext { Cq, De };

// How a call, heard twice on one signal within two minutes, earns a spot
// beyond a copy after CQ, TEST or DE that repeats one heard before. Each is
// on unless turned off (make skim-accuracy measures what each adds).
struct SpotRules {
    // CQ or TEST with one letter changed, added or lost ("TST", "EEST",
    // "NQ") is still CQ or TEST.
    bool NearContexts = true;
    // A running station's TU before its call as it ends a contact
    // ("TU K1ABC"), as CQ.
    bool AfterThanks = true;
    // A call split in two by a long gap inside it ("J A5NNX") is the call
    // heard whole lately.
    bool JoinsSplitCalls = true;
};

struct CallHeard {
    Word Call;
    SpotContext Context = SpotContext::Cq;
};

class CallsignWatch {
  public:
    explicit CallsignWatch(const SpotRules& rules = {}) : rules_(rules) {}
    void Reset();
    // Takes the next word, ended at tick; a callsign to post, or none.
    std::optional<CallHeard> OnWord(const Word& next);

  private:
    static constexpr std::size_t RecentWords = 6;
    static constexpr std::size_t RecentCalls = 8;

    std::optional<SpotContext> ContextBefore(std::string_view call, std::size_t from = 0) const;
    std::string_view WordBefore(std::string_view call, std::size_t from) const;
    bool HeardBefore(const Word& call) const;
    void Remember(const Word& call);

    SpotRules rules_;
    std::array<Word, RecentWords> words_{};  // the newest at words_[0]
    std::size_t wordCount_ = 0;
    std::array<Word, RecentCalls> calls_{};
    std::size_t callCount_ = 0;
    std::size_t nextCall_ = 0;
};

}  // namespace keylark::skim
