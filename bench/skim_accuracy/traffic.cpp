/*
 * Composes the text a simulated station keys, as a fixed cycle of message kinds with random
 * details filled in. Callsigns come from one builder, which also supplies the stations being
 * answered. Each random choice advances the caller's generator, so an extra draw anywhere changes
 * the traffic that follows.
 */
#include "traffic.h"

#include <array>
#include <string_view>

namespace keylark::skim_accuracy {

namespace {

constexpr std::array<std::string_view, 30> Prefixes = {
    "K", "W", "N", "AA", "KB", "DL", "G", "F", "I", "JA", "VE", "9A", "OH", "SM", "UA",
    "EA", "PA", "ON", "OK", "SP", "HA", "LZ", "YO", "S5", "2E", "VK", "ZL", "PY", "LU", "E7"};
constexpr std::array<std::string_view, 8> Names = {"BOB", "JOHN", "ANNA", "PETE", "JIM", "EVA", "HANS", "LUC"};
constexpr std::array<std::string_view, 8> Places = {"OHIO", "PARIS", "BONN", "OSLO", "ROMA", "TOKYO", "LIMA", "KIEV"};

template <typename T>
const auto& Pick(const T& list, std::mt19937& random) {
    // Both bounds are inclusive, hence the minus one; an empty list would wrap it round to a huge
    // index.
    return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)];
}

int Between(int low, int high, std::mt19937& random) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

}  // namespace

std::string RandomCall(std::mt19937& random) {
    std::string call(Pick(Prefixes, random));
    call += static_cast<char>('0' + Between(0, 9, random));
    const int letters = Between(1, 3, random);
    for (int i = 0; i < letters; ++i) call += static_cast<char>('A' + Between(0, 25, random));
    // One draw in twenty for each variant, so 16 of 20 calls stay plain.
    const int form = Between(0, 19, random);
    if (form == 0) call += "/P";
    if (form == 1) call += "/M";
    if (form == 2) call += "/QRP";
    if (form == 3) call = std::string(Pick(Prefixes, random)) + "/" + call;
    return call;
}

std::string StationTraffic(const std::string& call, bool contest, int messages, std::mt19937& random) {
    std::string text;
    // Puts the line break before a message, never after the last.
    auto add = [&](const std::string& message) {
        if (!text.empty()) text += '\n';
        text += message;
    };
    if (contest) {
        add("CQ TEST " + call + " " + call);
        // Message 0 is the CQ above, so even a count of 0 yields one message; 5 gives CQ,
        // exchange, TU, a CQ or TEST call, exchange.
        for (int m = 1; m < messages; ++m) {
            switch (m % 3) {
                case 1:
                    add(RandomCall(random) + " 5NN " + std::to_string(Between(1, 40, random)));
                    break;
                case 2:
                    add("TU " + call);
                    break;
                default:
                    add(Between(0, 1, random) == 0 ? "TEST " + call : "CQ TEST " + call + " " + call);
            }
        }
        return text;
    }
    // Drawn once, so the station works the same partner in every contact.
    const std::string other = RandomCall(random);
    add("CQ CQ DE " + call + " " + call + " K");
    for (int m = 1; m < messages; ++m) {
        switch (m % 3) {
            case 1:
                // The report is 379, 479 or 579.
                add(other + " DE " + call + " GM UR RST " + std::to_string(Between(3, 5, random)) + "79 NAME " +
                    std::string(Pick(Names, random)) + " QTH " + std::string(Pick(Places, random)) + " HW? " +
                    other + " DE " + call + " K");
                break;
            case 2:
                add(other + " DE " + call + " TNX FER QSO 73 ES GL");
                break;
            default:
                add("CQ DE " + call + " " + call + " K");
        }
    }
    return text;
}

}  // namespace keylark::skim_accuracy
