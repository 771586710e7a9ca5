// SPDX-License-Identifier: GPL-3.0-or-later
// The messages between the ranks of a study: every outcome comes back as it
// was sent, to the bit, its error with its kind, code and text, and every
// batch of points given with the first point pending; a message that was cut,
// goes on past its end or holds a value out of range is refused, never read
// past.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/errors.h"
#include "study/mpi_ranks_wire.h"

namespace {

using namespace zantroc;

// A point whose fields all differ (a field read into another's place shows),
// with values that a decimal text would not keep exactly.
Point_outcome Solved_point(double base) {
    Point_outcome o;
    o.result.point.Solved = true;
    int k = 0;
    for (const Operating_point_field& f : Operating_point_fields) o.result.point.*f.member = base + ++k / 7.0;
    o.result.evaluations = 41;
    o.result.slowing_steps = 0x1234567890ull;
    return o;
}

bool Same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void Expect_same(const Point_outcome& got, const Point_outcome& sent) {
    EXPECT_EQ(got.result.point.Solved, sent.result.point.Solved);
    EXPECT_EQ(got.result.outcome, sent.result.outcome);
    EXPECT_EQ(got.result.evaluations, sent.result.evaluations);
    EXPECT_EQ(got.result.slowing_steps, sent.result.slowing_steps);
    for (const Operating_point_field& f : Operating_point_fields)
        EXPECT_TRUE(Same_bits(got.result.point.*f.member, sent.result.point.*f.member)) << f.name;
    ASSERT_EQ(static_cast<bool>(got.error), static_cast<bool>(sent.error));
    if (!sent.error) return;
    auto text_kind_code = [](const std::exception_ptr& e) {
        try {
            std::rethrow_exception(e);
        } catch (const Run_error& r) {
            return std::string("Run_error ") + std::to_string(static_cast<int>(r.kind())) + " " +
                   std::to_string(r.io_code()) + " " + r.what();
        } catch (const std::exception& x) {
            return std::string("other ") + x.what();
        }
    };
    EXPECT_EQ(text_kind_code(got.error), text_kind_code(sent.error));
}

std::vector<Point_outcome> Outcomes() {
    std::vector<Point_outcome> all;
    all.push_back(Solved_point(1e20));
    // Values a format would lose: minus zero, a subnormal, infinity, a NaN
    // with a payload, the largest double.
    Point_outcome odd = Solved_point(-3.5);
    const double odd_values[] = {-0.0, std::numeric_limits<double>::denorm_min(), -HUGE_VAL,
                                 std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::max()};
    for (int k = 0; k < 5; ++k) odd.result.point.*Operating_point_fields[k].member = odd_values[k];
    all.push_back(odd);
    Point_outcome unsolved;
    unsolved.result.outcome = Solver_outcome::Not_converged;
    all.push_back(unsolved);
    Point_outcome slow;
    slow.result.outcome = Solver_outcome::Slowing_He4_DHe3;
    all.push_back(slow);
    Point_outcome fp = Solved_point(2);
    fp.error = std::make_exception_ptr(Run_error(Error_kind::Fp_div_by_zero, Text_fp_div_by_zero));
    all.push_back(fp);
    Point_outcome io;
    io.error = std::make_exception_ptr(Run_error(Error_kind::Io, "Erreur E/S 105", 105));
    all.push_back(io);
    Point_outcome other;
    other.error = std::make_exception_ptr(std::runtime_error("std::bad_alloc, \xc3\xa9tendue\n"));
    all.push_back(other);
    return all;
}

TEST(MpiWire, OutcomesComeBackAsSent) {
    const std::vector<Point_outcome> sent = Outcomes();
    Wire_writer w;
    w.Count(17);
    for (std::size_t k = 0; k < sent.size(); ++k) w.Outcome(1000 * k + 3, sent[k]);
    // Appended to another message, as a rank sends its outbox after its ask.
    Wire_writer message;
    message.Append(w);
    Wire_reader r(message.Bytes().data(), message.Size());
    std::uint64_t count = 0;
    ASSERT_TRUE(r.Count(count));
    EXPECT_EQ(count, 17u);
    for (std::size_t k = 0; k < sent.size(); ++k) {
        SCOPED_TRACE(k);
        std::uint64_t index = 0;
        Point_outcome got;
        ASSERT_TRUE(r.Outcome(index, got));
        EXPECT_EQ(index, 1000 * k + 3);
        Expect_same(got, sent[k]);
    }
    EXPECT_TRUE(r.At_end());
}

TEST(MpiWire, ACutMessageIsRefusedAtEveryLength) {
    const std::vector<Point_outcome> sent = Outcomes();
    for (const Point_outcome& o : sent) {
        Wire_writer w;
        w.Outcome(7, o);
        const std::vector<char> whole = w.Bytes();
        for (std::size_t n = 0; n < whole.size(); ++n) {
            // A copy of exactly n bytes, so that a read past it is caught by
            // the sanitizers as well as by the result.
            const std::vector<char> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
            Wire_reader r(cut.data(), cut.size());
            std::uint64_t index = 0;
            Point_outcome got;
            EXPECT_FALSE(r.Outcome(index, got)) << n << " of " << whole.size();
            EXPECT_TRUE(r.At_end());
        }
    }
}

TEST(MpiWire, ValuesOutOfRangeAreRefused) {
    Wire_writer w;
    w.Outcome(5, Point_outcome{});
    const std::vector<char> good = w.Bytes();
    // After the index (8 bytes): the solved flag, the outcome, and at the end
    // the error code.
    struct Case {
        std::size_t at;
        std::int32_t value;
    } cases[] = {
        {8, 2}, {8, -1}, {12, static_cast<std::int32_t>(Solver_outcome::Not_converged) + 1}, {12, -1},
        {good.size() - 4, static_cast<std::int32_t>(Error_kind::Io) + 2}, {good.size() - 4, -2},
    };
    for (const Case& c : cases) {
        std::vector<char> bad = good;
        std::memcpy(bad.data() + c.at, &c.value, sizeof c.value);
        Wire_reader r(bad.data(), bad.size());
        std::uint64_t index = 0;
        Point_outcome got;
        EXPECT_FALSE(r.Outcome(index, got)) << c.at << " " << c.value;
    }
    // A text longer than what is left.
    Wire_writer e;
    Point_outcome failed;
    failed.error = std::make_exception_ptr(std::runtime_error("abc"));
    e.Outcome(5, failed);
    std::vector<char> bad = e.Bytes();
    const std::uint64_t length = 4;
    std::memcpy(bad.data() + bad.size() - 3 - sizeof length, &length, sizeof length);
    Wire_reader r(bad.data(), bad.size());
    std::uint64_t index = 0;
    Point_outcome got;
    EXPECT_FALSE(r.Outcome(index, got));
}

// Points given out of order, the end (no point), and a study whose points
// are all done; each as the whole message, for a study of 200 points.
struct Work_case {
    std::uint64_t first_pending;
    std::vector<std::uint64_t> indices;
};
const Work_case Work_cases[] = {
    {5, {5, 9, 7, 6}}, {0, {199}}, {0, {}}, {117, {}}, {200, {}}, {198, {199, 198}},
};
constexpr std::uint64_t Work_points = 200;

std::vector<char> Work_bytes(const Work_case& c) {
    Wire_writer w;
    w.Work(c.first_pending, c.indices);
    return w.Bytes();
}

bool Read_work(const std::vector<char>& bytes, std::uint64_t& first_pending, std::vector<std::uint64_t>& indices) {
    Wire_reader r(bytes.data(), bytes.size());
    return r.Work(Work_points, first_pending, indices);
}

TEST(MpiWire, PointsGivenComeBackAsSent) {
    for (const Work_case& c : Work_cases) {
        SCOPED_TRACE(c.first_pending);
        std::uint64_t first = 1234;
        std::vector<std::uint64_t> got{42};
        ASSERT_TRUE(Read_work(Work_bytes(c), first, got));
        EXPECT_EQ(first, c.first_pending);
        EXPECT_EQ(got, c.indices);
    }
}

TEST(MpiWire, CutOrLongerPointsGivenAreRefused) {
    for (const Work_case& c : Work_cases) {
        const std::vector<char> whole = Work_bytes(c);
        for (std::size_t n = 0; n < whole.size(); ++n) {
            const std::vector<char> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
            std::uint64_t first = 0;
            std::vector<std::uint64_t> got;
            EXPECT_FALSE(Read_work(cut, first, got)) << n << " of " << whole.size();
            EXPECT_TRUE(got.empty());
        }
        // One byte more, and one index more than counted.
        for (std::size_t extra : {std::size_t{1}, sizeof(std::uint64_t)}) {
            std::vector<char> longer = whole;
            longer.resize(whole.size() + extra, 0);
            std::uint64_t first = 0;
            std::vector<std::uint64_t> got;
            EXPECT_FALSE(Read_work(longer, first, got)) << extra << " more after " << whole.size();
        }
    }
}

TEST(MpiWire, PointsGivenOutOfRangeAreRefused) {
    struct Case {
        const char* what;
        std::uint64_t count, first_pending;
        std::vector<std::uint64_t> indices;
    } cases[] = {
        {"an index past the study", 2, 3, {4, Work_points}},
        {"an index before the first pending", 3, 10, {10, 9, 11}},
        {"the first pending past the study", 0, Work_points + 1, {}},
        // A count that the bytes left cannot hold, refused before any room
        // is made for it.
        {"a count far past the bytes", std::uint64_t{1} << 61, 0, {1}},
        {"a count that wraps", (std::uint64_t{1} << 61) + 1, 0, {1}},
        {"a count one short", 1, 0, {1, 2}},
    };
    for (const Case& c : cases) {
        std::vector<char> bytes(sizeof(std::uint64_t) * (2 + c.indices.size()));
        std::memcpy(bytes.data(), &c.count, sizeof c.count);
        std::memcpy(bytes.data() + 8, &c.first_pending, sizeof c.first_pending);
        if (!c.indices.empty()) std::memcpy(bytes.data() + 16, c.indices.data(), 8 * c.indices.size());
        std::uint64_t first = 0;
        std::vector<std::uint64_t> got;
        EXPECT_FALSE(Read_work(bytes, first, got)) << c.what;
        EXPECT_TRUE(got.empty()) << c.what;
    }
}

}  // namespace
