// What the adaptive engine's tests share: the characters a search or the
// timing prints, as text.
#pragma once

#include <string>

#include "adaptive/element_sink.h"
#include "adaptive/sign_table.h"

namespace keylark::test {

class PrintedText : public adaptive::ElementSink {
  public:
    void OnCharacter(adaptive::ElementPattern pattern) override { text += table_.Look(pattern); }
    void OnWordEnd() override { text += ' '; }
    std::string text;

  private:
    adaptive::SignTable table_{adaptive::SignReading::Punctuation};
};

}  // namespace keylark::test
