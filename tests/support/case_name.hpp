#pragma once
// The name gtest shows for a row of a table whose cases carry a `name`:
// the words with everything but letters and digits turned into '_'.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace zelva {

template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& test) {
    std::string name;
    for (const char* c = test.param.name; *c; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
}

}  // namespace zelva
