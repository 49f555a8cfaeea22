#include "reader/page_address.hpp"

#include <gtest/gtest.h>

namespace zelva {
namespace {

constexpr int kFinal = 55;

TEST(PageAddressTest, AnAddressNamesAPageOrReadsFromPageOne) {
    const struct {
        const char* fragment;
        int page;
    } cases[] = {
        {"7", 7},     {"1", 1},      {"54", 54},         {"final", kFinal}, {"", 1},   {"55", 1}, {"99", 1},
        {"0", 1},     {"-3", 1},     {"+3", 1},          {"07", 7},         {"7a", 1}, {" 7", 1}, {"7 ", 1},
        {"Final", 1}, {"finals", 1}, {"99999999999", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pageFromAddress(c.fragment, kFinal), c.page) << '"' << c.fragment << '"';
}

TEST(PageAddressTest, EveryPageHasTheAddressThatNamesIt) {
    EXPECT_EQ(addressOfPage(7, kFinal), "7");
    EXPECT_EQ(addressOfPage(kFinal, kFinal), "final");
    for (int page = 1; page <= kFinal; ++page)
        EXPECT_EQ(pageFromAddress(addressOfPage(page, kFinal), kFinal), page) << page;
}

}  // namespace
}  // namespace zelva
