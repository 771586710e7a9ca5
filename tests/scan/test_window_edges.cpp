// SPDX-License-Identifier: GPL-3.0-or-later
// The edges of a scan window that a best point lies on: a bound that could
// be moved outwards, never a field's limit nor a range of one step.
#include <gtest/gtest.h>

#include <string>

#include "scan/window_edges.h"
#include "scan_support.h"

namespace zantroc {
namespace {

struct Edge_case {
    const char* name;
    int min_nD, max_nD, min_E, max_E;  // the window
    int n, e;                          // the best point
    std::string plus, comma;           // its edges as the CSV and the note join them
};

void PrintTo(const Edge_case& c, std::ostream* os) { *os << c.name; }

class WindowEdges : public testing::TestWithParam<Edge_case> {};

TEST_P(WindowEdges, AreTheBoundsThatCouldMove) {
    const Edge_case& c = GetParam();
    const Run_settings s = Settings(c.min_nD, c.max_nD, c.min_E, c.max_E);
    const Window_edges edges = Edges_of(Scan_grid(s), Scan_pair{c.n, c.e, 0, 0});
    EXPECT_EQ(Edges_text(edges), c.plus);
    EXPECT_EQ(Edges_text(edges, ", "), c.comma);
    EXPECT_EQ(edges.Empty(), c.plus.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowEdges,
    testing::Values(Edge_case{"Interior", 10, 20, 15, 70, 15, 61, "", ""},
                    Edge_case{"LowestDensity", 10, 20, 15, 70, 10, 61, "nd-min", "nd-min"},
                    Edge_case{"HighestDensity", 10, 20, 15, 70, 20, 61, "nd-max", "nd-max"},
                    Edge_case{"LowestEnergy", 10, 20, 15, 70, 15, 15, "einj-min", "einj-min"},
                    Edge_case{"HighestEnergy", 10, 20, 15, 70, 15, 70, "einj-max", "einj-max"},
                    Edge_case{"TwoEdgesInTheirOrder", 10, 20, 15, 70, 20, 70, "nd-max+einj-max", "nd-max, einj-max"},
                    Edge_case{"LowestBoundsAtTheirLimit", 0, 20, 0, 70, 0, 0, "", ""},
                    Edge_case{"HighestBoundsAtTheirLimit", 10, 255, 15, 65535, 255, 65535, "", ""},
                    Edge_case{"OneBoundAtItsLimit", 0, 20, 15, 65535, 20, 15, "nd-max+einj-min", "nd-max, einj-min"},
                    Edge_case{"OneStepRangesAreFixed", 15, 15, 61, 61, 15, 61, "", ""},
                    Edge_case{"OneFixedRange", 15, 15, 60, 62, 15, 62, "einj-max", "einj-max"}),
    [](const testing::TestParamInfo<Edge_case>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace zantroc
