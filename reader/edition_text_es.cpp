#include "reader/issue_text.hpp"

namespace zelva {

const TextWords& editionTextWords() {
    return spanishTextWords();
}

}  // namespace zelva
