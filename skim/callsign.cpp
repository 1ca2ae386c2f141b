#include "callsign.h"

#include <algorithm>

namespace keylark::skim {

namespace {

// A callsign heard this long ago (two minutes) on the same signal confirms it.
constexpr std::int64_t ConfirmTicks = 120000;

bool IsLetter(char c) {
    return c >= 'A' && c <= 'Z';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// One letter changed, added or dropped.
bool OneEditApart(std::string_view a, std::string_view b) {
    if (a.size() < b.size()) std::swap(a, b);
    if (a.size() - b.size() > 1) return false;
    std::size_t i = 0;
    while (i < b.size() && a[i] == b[i]) ++i;
    if (a.size() == b.size()) return i == a.size() || a.substr(i + 1) == b.substr(i + 1);
    return a.substr(i + 1) == b.substr(i);
}

// The forms written after a call by stations away from home.
constexpr std::array<std::string_view, 6> PortableForms = {"P", "M", "MM", "AM", "QRP", "A"};

// The ITU's Q series is kept for service abbreviations (QRZ, QTH), and no
// prefix begins with 0 or 1: such a word is no callsign.
bool StartsAllocated(std::string_view part) {
    return !part.empty() && part[0] != 'Q' && part[0] != '0' && part[0] != '1';
}

// Prefix (a letter, two letters, a letter and a digit, or a digit and a
// letter), the area digit, and one to four letters.
bool IsBaseCall(std::string_view w) {
    if (w.size() < 3 || w.size() > 7 || !StartsAllocated(w)) return false;
    std::size_t suffix = w.size();
    while (suffix > 0 && IsLetter(w[suffix - 1])) --suffix;
    const std::size_t letters = w.size() - suffix;
    if (letters < 1 || letters > 4 || suffix < 2 || !IsDigit(w[suffix - 1])) return false;
    const std::string_view prefix = w.substr(0, suffix - 1);
    switch (prefix.size()) {
        case 1:
            return IsLetter(prefix[0]);
        case 2:
            return (IsLetter(prefix[0]) && (IsLetter(prefix[1]) || IsDigit(prefix[1]))) ||
                   (IsDigit(prefix[0]) && IsLetter(prefix[1]));
        default:
            return false;
    }
}

// A country prefix before a call: letters and digits, a letter among the first two.
bool IsCountryPrefix(std::string_view w) {
    if (w.empty() || w.size() > 4 || !StartsAllocated(w)) return false;
    if (!std::all_of(w.begin(), w.end(), [](char c) { return IsLetter(c) || IsDigit(c); })) return false;
    return IsLetter(w[0]) || (w.size() > 1 && IsLetter(w[1]));
}

bool IsPortableForm(std::string_view w) {
    if (w.size() == 1 && IsDigit(w[0])) return true;
    return std::find(PortableForms.begin(), PortableForms.end(), w) != PortableForms.end();
}

}  // namespace

bool IsCallsign(std::string_view word) {
    std::array<std::string_view, 4> parts{};
    std::size_t count = 0;
    while (count < parts.size()) {
        const std::size_t slash = word.find('/');
        parts[count++] = word.substr(0, slash);
        if (slash == std::string_view::npos) break;
        word.remove_prefix(slash + 1);
        if (count == parts.size()) return false;
    }
    switch (count) {
        case 1:
            return IsBaseCall(parts[0]);
        case 2:
            return (IsBaseCall(parts[0]) && IsPortableForm(parts[1])) ||
                   (IsCountryPrefix(parts[0]) && IsBaseCall(parts[1]));
        case 3:
            return IsCountryPrefix(parts[0]) && IsBaseCall(parts[1]) && IsPortableForm(parts[2]);
        default:
            return false;
    }
}

bool Word::Append(char c) {
    if (Length >= WordCapacity) return false;
    Text[Length++] = c;
    return true;
}

void CallsignWatch::Reset() {
    wordCount_ = 0;
    callCount_ = 0;
    nextCall_ = 0;
}

std::optional<CallHeard> CallsignWatch::OnWord(const Word& next) {
    // A call keyed with a long gap inside comes as two words ("J A5NNX"):
    // run together, they are the call if it has lately been heard whole.
    Word word = next;
    std::size_t from = 0;
    if (rules_.JoinsSplitCalls && wordCount_ > 0) {
        Word joined = words_[0];
        bool fits = true;
        for (const char c : next.View()) fits = joined.Append(c) && fits;
        joined.Tick = next.Tick;
        if (fits && IsCallsign(joined.View()) && HeardBefore(joined)) {
            word = joined;
            from = 1;
        }
    }
    std::optional<CallHeard> heard;
    if (IsCallsign(word.View())) {
        if (const auto context = ContextBefore(word.View(), from); context && HeardBefore(word)) {
            heard = CallHeard{word, *context};
        }
        Remember(word);
    }
    // The joined word takes its first part's place.
    if (from == 0) {
        std::move_backward(words_.begin(), words_.end() - 1, words_.end());
        wordCount_ = std::min(wordCount_ + 1, RecentWords);
    }
    words_[0] = word;
    return heard;
}

// CQ, TEST, DE or a running station's TU before the call, with only the
// call itself in between ("CQ TEST K1ABC K1ABC", "K2XYZ DE K1ABC"), or a
// busted copy of it. A weak signal's gaps catch noise: a lone E, I or T in
// between is passed over, a CQ or TEST run into the word before it
// ("CQETEST") still calls, and so does one a letter off ("TST"; not DE,
// whose two letters one off are as often noise). Only a call heard twice
// the same is ever posted, so this lets no busted call through.
std::optional<SpotContext> CallsignWatch::ContextBefore(std::string_view call, std::size_t from) const {
    const std::string_view w = WordBefore(call, from);
    if (w.ends_with("CQ") || w.ends_with("TEST")) return SpotContext::Cq;
    if (rules_.AfterThanks && w == "TU") return SpotContext::Cq;
    if (rules_.NearContexts && (OneEditApart(w, "CQ") || OneEditApart(w, "TEST"))) return SpotContext::Cq;
    if (w == "DE") return SpotContext::De;
    return std::nullopt;
}

// The word before the call (the newest but `from`), passing over copies of
// it and lone E, I and T.
std::string_view CallsignWatch::WordBefore(std::string_view call, std::size_t from) const {
    for (std::size_t i = from; i < wordCount_; ++i) {
        const std::string_view w = words_[i].View();
        if (OneEditApart(w, call) || w == "E" || w == "I" || w == "T") continue;
        return w;
    }
    return {};
}

bool CallsignWatch::HeardBefore(const Word& call) const {
    for (std::size_t i = 0; i < callCount_; ++i) {
        if (calls_[i].View() == call.View() && call.Tick - calls_[i].Tick <= ConfirmTicks) return true;
    }
    return false;
}

void CallsignWatch::Remember(const Word& call) {
    for (std::size_t i = 0; i < callCount_; ++i) {
        if (calls_[i].View() == call.View()) {
            calls_[i].Tick = call.Tick;
            return;
        }
    }
    calls_[nextCall_] = call;
    nextCall_ = (nextCall_ + 1) % RecentCalls;
    callCount_ = std::min(callCount_ + 1, RecentCalls);
}

}  // namespace keylark::skim
