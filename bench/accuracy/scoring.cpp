/*
 * Measures how far decoded text lies from what was sent, as edit distances over characters or
 * words. Apart from the plain character count, both texts pass through NormalizeText first, so
 * case and runs of blanks cost nothing. The bare distances need two rows of the table; CopiedRight
 * and ScoreCycles keep all of it, because they walk back through it to charge each edit to a sent
 * character. ScoreCycles does this for a text sent over and over, whose copy may begin and end
 * anywhere in a cycle.
 */
#include "scoring.h"

#include <algorithm>

namespace keylark::accuracy {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The full table of prefix distances, (decoded + 1) x (sent + 1).
std::vector<std::size_t> DistanceTable(std::string_view a, std::string_view b) {
    const std::size_t columns = b.size() + 1;
    // Cell i * columns + j is the distance between the first i characters of a and the first j of
    // b. Row 0 costs j, everything sent being missed.
    std::vector<std::size_t> table((a.size() + 1) * columns);
    for (std::size_t j = 0; j < columns; ++j) table[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        table[i * columns] = i;
        for (std::size_t j = 1; j < columns; ++j) {
            const std::size_t change = table[(i - 1) * columns + j - 1] + (a[i - 1] != b[j - 1]);
            const std::size_t drop = table[(i - 1) * columns + j] + 1;
            const std::size_t add = table[i * columns + j - 1] + 1;
            table[i * columns + j] = std::min({change, drop, add});
        }
    }
    return table;
}

// The distance between two sequences (of characters or of words); two rows
// suffice for the distance alone.
template <typename Sequence>
std::size_t Levenshtein(const Sequence& a, const Sequence& b) {
    std::vector<std::size_t> previous(b.size() + 1), current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            current[j] = std::min(
                {previous[j - 1] + (a[i - 1] != b[j - 1]), previous[j] + 1, current[j - 1] + 1});
        }
        std::swap(previous, current);
    }
    // The swap has left the last finished row in previous; with a empty it is still the first row,
    // and the result is b's length.
    return previous[b.size()];
}

}  // namespace

std::string NormalizeText(std::string_view text) {
    std::string out;
    bool blank = false;
    for (const char c : text) {
        if (IsBlank(c)) {
            // A blank is only noted here and written before the next character, and not noted
            // while out is empty. Leading and trailing blanks vanish and a run becomes one: " cq
            // de " gives "CQ DE".
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return out;
}

std::size_t EditDistance(std::string_view decoded, std::string_view sent) {
    return Levenshtein(NormalizeText(decoded), NormalizeText(sent));
}

std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    const std::string normal = NormalizeText(text);
    for (std::size_t at = 0; at < normal.size();) {
        // After the last word find returns npos, which min cuts to the end; at then passes the
        // size and the loop stops. Single blanks from NormalizeText mean no word is empty.
        const std::size_t blank = std::min(normal.find(' ', at), normal.size());
        words.push_back(normal.substr(at, blank - at));
        at = blank + 1;
    }
    return words;
}

// A wrong word costs 1 however many of its characters are wrong. A word split in two costs 2: "C Q
// DE" for "CQ DE" is one change and one extra word.
std::size_t WordEditDistance(std::string_view decoded, std::string_view sent) {
    return Levenshtein(Words(decoded), Words(sent));
}

std::vector<bool> CopiedRight(std::string_view decoded, std::string_view sent) {
    const std::string a = NormalizeText(decoded);
    const std::string b = NormalizeText(sent);
    const std::vector<std::size_t> table = DistanceTable(a, b);
    const std::size_t columns = b.size() + 1;
    // Indexed by the normalized sent text, blanks included, not by the text as passed in.
    std::vector<bool> right(b.size(), true);
    std::size_t i = a.size(), j = b.size();
    // Walks from the full texts back to the empty ones, each time to a neighbour that accounts for
    // the cell's value. Where several do, pairing two characters is preferred, then a missed one.
    while (i > 0 || j > 0) {
        const std::size_t here = table[i * columns + j];
        if (i > 0 && j > 0 && here == table[(i - 1) * columns + j - 1] + (a[i - 1] != b[j - 1])) {
            if (a[i - 1] != b[j - 1]) right[j - 1] = false;
            --i;
            --j;
        } else if (j > 0 && here == table[i * columns + j - 1] + 1) {
            right[j - 1] = false;  // not copied at all
            --j;
        } else {
            // Printed but not sent: it spoils the character it stands before.
            if (!b.empty()) right[std::min(j, b.size() - 1)] = false;
            --i;
        }
    }
    return right;
}

std::size_t CountCharacters(std::string_view decoded) {
    return static_cast<std::size_t>(
        std::count_if(decoded.begin(), decoded.end(), [](char c) { return !IsBlank(c); }));
}

}  // namespace keylark::accuracy

namespace keylark::accuracy {

namespace {

std::string WithoutBlanks(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (!IsBlank(c)) out += c;
    }
    return out;
}

}  // namespace

CycleScore ScoreCycles(std::string_view decoded, std::string_view cycle,
                       const std::vector<std::string_view>& kept, bool withBlanks) {
    std::string a = NormalizeText(decoded);
    // The added blank keeps a cycle's last word apart from the next cycle's first; without blanks
    // it is removed again.
    std::string one = NormalizeText(cycle) + " ";
    if (!withBlanks) {
        a = WithoutBlanks(a);
        one = WithoutBlanks(one);
    }
    // Used as a divisor, so the cycle must hold at least one character that is not a blank when
    // blanks are left out.
    const std::size_t period = one.size();
    std::string b;
    // The spare repeats leave room to start inside a cycle and to have missed some of it: 100
    // decoded characters at a period of 36 give 2 + 3 = 5 repeats.
    for (std::size_t i = 0; i < a.size() / period + 3; ++i) b += one;

    // Edit distances where the repeated text may begin and end anywhere.
    const std::size_t columns = b.size() + 1;
    // Row 0 stays zero, which makes starting at any point of the repeated text free.
    std::vector<std::size_t> table((a.size() + 1) * columns, 0);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        table[i * columns] = i;
        for (std::size_t j = 1; j < columns; ++j) {
            table[i * columns + j] =
                std::min({table[(i - 1) * columns + j - 1] + (a[i - 1] != b[j - 1]),
                          table[(i - 1) * columns + j] + 1, table[i * columns + j - 1] + 1});
        }
    }
    // The smallest value in the last row makes the end free too; among equals the earliest end is
    // taken.
    const std::size_t* last = table.data() + a.size() * columns;
    std::size_t j = static_cast<std::size_t>(std::min_element(last, last + columns) - last);
    const std::size_t end = j;

    // Back along the alignment: each sent character's edit, and whether
    // something was printed just before it that was not sent.
    std::vector<bool> wrong(b.size() + 1, false);
    // One longer than b, since something may be printed after its last character, where j is
    // b.size().
    std::vector<std::size_t> insertedBefore(b.size() + 1, 0);
    std::size_t i = a.size();
    // Stops when the decoded text is used up, not at the start of b: the j left over is where the
    // copy begins.
    while (i > 0) {
        const std::size_t here = table[i * columns + j];
        if (j > 0 && here == table[(i - 1) * columns + j - 1] + (a[i - 1] != b[j - 1])) {
            wrong[j - 1] = a[i - 1] != b[j - 1];
            --i;
            --j;
        } else if (j > 0 && here == table[i * columns + j - 1] + 1) {
            wrong[--j] = true;
        } else {
            ++insertedBefore[j];
            --i;
        }
    }
    const std::size_t begin = j;

    CycleScore score;
    // The first cycle counts from its first character copied right; the
    // recording may have begun inside a cycle whose start was miscopied.
    const std::size_t first =
        begin % period == 0 && !wrong[begin] ? begin / period : begin / period + 1;
    // The cycle in which the copy ends is left out unless it ends exactly on the edge. With a
    // period of 36, a copy from 10 to 100 has first = 1 and after = 2, so one cycle counts.
    const std::size_t after = end / period;
    for (std::size_t c = first; c < after; ++c) {
        ++score.Cycles;
        const std::size_t from = c * period;
        for (std::size_t k = from; k < from + period; ++k) {
            // What stands before the first full cycle is not counted.
            score.Edits += (wrong[k] ? 1 : 0) + (k > first * period ? insertedBefore[k] : 0);
        }
        score.Length += period;
        bool intact = true;
        for (const std::string_view word : kept) {
            // Finds each place of the word in the cycle. Words must be spelled as in the
            // normalized cycle, since one that is not found puts no condition on the cycle.
            for (std::size_t at = one.find(word); at != std::string::npos;
                 at = one.find(word, at + 1)) {
                for (std::size_t k = from + at; k < from + at + word.size(); ++k) {
                    // Something printed inside the word spoils it, but not something just before
                    // it: "XKD4YDD" is intact, "KD4XYDD" is not.
                    intact = intact && !wrong[k] && (k == from + at || insertedBefore[k] == 0);
                }
            }
        }
        score.Intact += intact ? 1 : 0;
    }
    return score;
}

}  // namespace keylark::accuracy
