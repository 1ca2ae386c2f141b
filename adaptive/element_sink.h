// Where the key decisions put what they read: each character's elements,
// and each word's end.
#pragma once

#include "sign_table.h"

namespace keylark::adaptive {

class ElementSink {
  public:
    virtual ~ElementSink() = default;
    virtual void OnCharacter(ElementPattern pattern) = 0;
    virtual void OnWordEnd() = 0;
};

}  // namespace keylark::adaptive
