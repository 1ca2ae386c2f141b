// The tools' command lines: options from a table, "--name value" or
// "--name=value", "--" before operands that look like options, and values
// checked with errors that name the option.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace keylark {

// A bad command line, in a message that names the option and the reason.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

template <typename Options>
struct OptionRule {
    std::string_view Name;  // with its dashes: "--wpm", "-o"
    bool TakesValue;
    void (*Apply)(Options& options, std::string_view option, std::string_view value);
};

// A number written in full, such as "20", "-3.5" or "1e3".
double ParseNumber(std::string_view option, std::string_view text);
// ParseNumber, and a whole number from low to high.
long long ParseWholeNumber(std::string_view option, std::string_view text, long long low,
                           long long high);
// A value of least to most fields between colons ("700:500"); form names
// them for the error ("CENTRE:WIDTH[:POLES]").
std::vector<std::string_view> SplitFields(std::string_view option, std::string_view text,
                                          std::size_t least, std::size_t most,
                                          std::string_view form);
// Throws UsageError "OPTION: REASON" unless ok.
void Require(bool ok, std::string_view option, std::string_view reason);
// Throws UsageError "OPTION: 'VALUE' REASON" unless ok.
void RequireValue(bool ok, std::string_view option, std::string_view value,
                  std::string_view reason);

// One of an option's named values, as in --format text.
template <typename Value>
struct Choice {
    std::string_view Name;
    Value Of;
};

// The value named by text; UsageError "OPTION: 'TEXT' is not one of a, b, c".
template <typename Value>
Value ParseChoice(std::string_view option, std::string_view text,
                  std::span<const Choice<Value>> choices) {
    std::string names;
    for (const Choice<Value>& choice : choices) {
        if (choice.Name == text) return choice.Of;
        names += (names.empty() ? "" : ", ") + std::string(choice.Name);
    }
    RequireValue(false, option, text, "is not one of " + names);
    return choices.front().Of;  // not reached: RequireValue has thrown
}

// Applies each option to options and returns the operands in order.
template <typename Options>
std::vector<std::string> ParseCommandLine(std::span<char* const> arguments,
                                          std::span<const OptionRule<Options>> rules,
                                          Options& options) {
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (optionsEnded || argument == "-" || !argument.starts_with('-')) {
            operands.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = argument.find('=');
        const std::string_view name = argument.substr(0, equals);
        const OptionRule<Options>* rule = nullptr;
        for (const auto& r : rules) {
            if (r.Name == name) rule = &r;
        }
        if (rule == nullptr) throw UsageError("unknown option " + std::string(name));
        std::string_view value;
        if (equals != std::string_view::npos) {
            Require(rule->TakesValue, name, "takes no value");
            value = argument.substr(equals + 1);
        } else if (rule->TakesValue) {
            Require(i + 1 < arguments.size(), name, "needs a value");
            value = arguments[++i];
        }
        rule->Apply(options, name, value);
    }
    return operands;
}

}  // namespace keylark
