#include "reader/issue_text.hpp"

namespace zelva {

const TextWords& editionTextWords() {
    return englishTextWords();
}

}  // namespace zelva
