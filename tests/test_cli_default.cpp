// The default run of zantroc-cli against the reference output, byte for byte.
#include <gtest/gtest.h>

#include "cli_runner.h"

namespace {

std::string Reference() {
    std::ifstream f(ZANTROC_TEST_DATA "/default.out", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(CliDefault, MatchesTheReferenceByteForByte) {
    const std::string expected = Reference();
    ASSERT_FALSE(expected.empty());
    const zantroc_test::Cli_result r = zantroc_test::Run_cli({});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.size(), expected.size());
    // Line by line first, so that a difference shows where it is.
    std::istringstream got(r.out), want(expected);
    std::string g, w;
    for (int line = 1; std::getline(want, w); ++line) {
        ASSERT_TRUE(std::getline(got, g)) << "output ends before line " << line;
        ASSERT_EQ(g, w) << "line " << line;
    }
    EXPECT_TRUE(r.out == expected);
}

}  // namespace
