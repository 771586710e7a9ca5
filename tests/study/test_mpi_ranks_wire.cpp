// SPDX-License-Identifier: GPL-3.0-or-later
// The messages between the ranks of a study: every outcome comes back as it
// was sent, to the bit, its error with its kind, code and text, and every
// batch of points given with the first point pending, every Calculation
// lent and its result to the bit; a message that was cut, goes on past its
// end or holds a value out of range is refused, never read past.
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
    // The result keeps its default outcome and no error is set, so callers add the error or odd
    // values they need on top of this point.
    Point_outcome o;
    o.result.point.Solved = true;
    int k = 0;
    // The counter is raised before the division, so with base 2 the first field gets 2 + 1/7 and
    // the second 2 + 2/7. Going through the field table means that a field added there is filled
    // here too.
    for (const Operating_point_field& f : Operating_point_fields) o.result.point.*f.member = base + ++k / 7.0;
    o.result.evaluations = 41;
    // The number needs more than 32 bits: a format that cut it to 32 would give back 0x34567890.
    o.result.slowing_steps = 0x1234567890ull;
    return o;
}

// Compares the bytes because == would take -0.0 for 0.0 and would call a NaN different from
// itself.
bool Same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The point is compared even when an error was sent, so a format that dropped the numbers of a
// failed point would be caught here.
void Expect_same(const Point_outcome& got, const Point_outcome& sent) {
    EXPECT_EQ(got.result.point.Solved, sent.result.point.Solved);
    EXPECT_EQ(got.result.outcome, sent.result.outcome);
    EXPECT_EQ(got.result.evaluations, sent.result.evaluations);
    EXPECT_EQ(got.result.slowing_steps, sent.result.slowing_steps);
    for (const Operating_point_field& f : Operating_point_fields)
        EXPECT_TRUE(Same_bits(got.result.point.*f.member, sent.result.point.*f.member)) << f.name;
    // An exception_ptr can be compared only for being set or not. The check must end the function
    // on a mismatch, since the lambda below rethrows both pointers and a null one must not be
    // rethrown.
    ASSERT_EQ(static_cast<bool>(got.error), static_cast<bool>(sent.error));
    if (!sent.error) return;
    // Two exception_ptr to different copies do not compare equal, so each is rethrown and turned
    // into a text. Run_error is caught first to keep its kind and code, and the prefix tells it
    // from another exception with the same text.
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

// Seven outcomes, shared by the round trip and the cut messages: two solved points, two with a
// failed outcome and no error, and three with an error of a different sort.
std::vector<Point_outcome> Outcomes() {
    std::vector<Point_outcome> all;
    all.push_back(Solved_point(1e20));
    // Values a format would lose: minus zero, a subnormal, infinity, a NaN
    // with a payload, the largest double.
    Point_outcome odd = Solved_point(-3.5);
    const double odd_values[] = {-0.0, std::numeric_limits<double>::denorm_min(), -HUGE_VAL,
                                 std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::max()};
    // Replaces the first five fields and leaves the rest as Solved_point set them, so the table
    // must hold at least five fields.
    for (int k = 0; k < 5; ++k) odd.result.point.*Operating_point_fields[k].member = odd_values[k];
    all.push_back(odd);
    Point_outcome unsolved;
    unsolved.result.outcome = Solver_outcome::Not_converged;
    all.push_back(unsolved);
    Point_outcome slow;
    slow.result.outcome = Solver_outcome::Slowing_He4_DHe3;
    all.push_back(slow);
    // Holds both a filled point and an error: neither may take the other's place in the message.
    Point_outcome fp = Solved_point(2);
    fp.error = std::make_exception_ptr(Run_error(Error_kind::Fp_div_by_zero, Text_fp_div_by_zero));
    all.push_back(fp);
    Point_outcome io;
    io.error = std::make_exception_ptr(Run_error(Error_kind::Io, "Erreur E/S 105", 105));
    all.push_back(io);
    Point_outcome other;
    // Not a Run_error, so it must come back as another exception. Its text has a two-byte UTF-8
    // character and ends in a line break, so neither may end or alter the text on the way.
    other.error = std::make_exception_ptr(std::runtime_error("std::bad_alloc, \xc3\xa9tendue\n"));
    all.push_back(other);
    return all;
}

TEST(MpiWire, OutcomesComeBackAsSent) {
    const std::vector<Point_outcome> sent = Outcomes();
    Wire_writer w;
    // The count is unrelated to the seven outcomes that follow: it must come back as written, and
    // the loop goes by sent.size() instead.
    w.Count(17);
    for (std::size_t k = 0; k < sent.size(); ++k) w.Outcome(1000 * k + 3, sent[k]);
    // Appended to another message, as a rank sends its outbox after its ask.
    Wire_writer message;
    // The outcomes are read from this message, so Append has to carry over the count and the
    // outcomes in order.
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
    // Reading has to use up exactly the bytes written; a byte left over would shift whatever is
    // read next from the same message.
    EXPECT_TRUE(r.At_end());
}

TEST(MpiWire, ACutMessageIsRefusedAtEveryLength) {
    const std::vector<Point_outcome> sent = Outcomes();
    for (const Point_outcome& o : sent) {
        Wire_writer w;
        w.Outcome(7, o);
        const std::vector<char> whole = w.Bytes();
        // Stops one byte short of the whole, which is the length that must be accepted. Length 0
        // is among those refused.
        for (std::size_t n = 0; n < whole.size(); ++n) {
            // A copy of exactly n bytes, so that a read past it is caught by
            // the sanitizers as well as by the result.
            const std::vector<char> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
            Wire_reader r(cut.data(), cut.size());
            std::uint64_t index = 0;
            Point_outcome got;
            EXPECT_FALSE(r.Outcome(index, got)) << n << " of " << whole.size();
            // After a refusal the reader reports its end, even where bytes were left unread in the
            // field that was cut.
            EXPECT_TRUE(r.At_end());
        }
    }
}

TEST(MpiWire, ValuesOutOfRangeAreRefused) {
    Wire_writer w;
    // An outcome without an error has no text after its error code, which is why the code can be
    // found in the last four bytes.
    w.Outcome(5, Point_outcome{});
    const std::vector<char> good = w.Bytes();
    // After the index (8 bytes): the solved flag, the outcome, and at the end
    // the error code.
    struct Case {
        // Byte offset at which the four bytes of value overwrite the message.
        std::size_t at;
        std::int32_t value;
    } cases[] = {
        {8, 2}, {8, -1}, {12, static_cast<std::int32_t>(Solver_outcome::Not_converged) + 1}, {12, -1},
        {good.size() - 4, static_cast<std::int32_t>(Error_kind::Io) + 2}, {good.size() - 4, -2},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that the refusal is due to one wrong value alone.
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
    // The text "abc" takes the last 3 bytes and its 8-byte length stands just before it. The
    // length now says 4 with 3 bytes left, so the reader must compare it with what remains before
    // copying.
    std::memcpy(bad.data() + bad.size() - 3 - sizeof length, &length, sizeof length);
    Wire_reader r(bad.data(), bad.size());
    std::uint64_t index = 0;
    Point_outcome got;
    EXPECT_FALSE(r.Outcome(index, got));
}

// Ranges given out of order, the end (no range), and a study whose points
// are all done; each as the whole message, for a study of 200 points.
struct Work_case {
    // No range may start before this point. It may equal the number of points of the study, 200
    // here, when none is pending.
    std::uint64_t first_pending;
    std::vector<Point_range> ranges;
};
// A range is its first point and its count. In the first case {5, 3} is points 5 to 7 and {7, 2}
// is points 7 and 8: the ranges must come back in the order sent, and sharing point 7 is no ground
// for refusal.
const Work_case Work_cases[] = {
    {5, {{5, 3}, {9, 1}, {7, 2}}}, {0, {{199, 1}}}, {0, {{0, 200}}}, {0, {}}, {117, {}}, {200, {}},
    {198, {{199, 1}, {198, 1}}},
};
// The limit handed to the reader. The range {0, 200} just fits it, and a range starting at 200 is
// already outside.
constexpr std::uint64_t Work_points = 200;

std::vector<char> Work_bytes(const Work_case& c) {
    Wire_writer w;
    w.Work(c.first_pending, c.ranges);
    return w.Bytes();
}

// Returns what Work says without asking At_end: Work takes the whole message as its own and itself
// refuses bytes left after the last range, unlike Outcome or Summary, which may be followed by
// more.
bool Read_work(const std::vector<char>& bytes, std::uint64_t& first_pending, std::vector<Point_range>& ranges) {
    Wire_reader r(bytes.data(), bytes.size());
    return r.Work(Work_points, first_pending, ranges);
}

TEST(MpiWire, PointsGivenComeBackAsSent) {
    for (const Work_case& c : Work_cases) {
        SCOPED_TRACE(c.first_pending);
        std::uint64_t first = 1234;
        // Starts with a range that was not sent. The cases without ranges must come back empty, so
        // Work has to replace the vector's content rather than add to it.
        std::vector<Point_range> got{{42, 1}};
        ASSERT_TRUE(Read_work(Work_bytes(c), first, got));
        EXPECT_EQ(first, c.first_pending);
        EXPECT_TRUE(got == c.ranges);
    }
}

TEST(MpiWire, CutOrLongerPointsGivenAreRefused) {
    for (const Work_case& c : Work_cases) {
        const std::vector<char> whole = Work_bytes(c);
        // With three ranges the message is 64 bytes: count, first pending, then 16 for each range.
        // Cut at 32 it still holds one complete range, and must be refused because the count says
        // three.
        for (std::size_t n = 0; n < whole.size(); ++n) {
            const std::vector<char> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
            std::uint64_t first = 0;
            std::vector<Point_range> got;
            EXPECT_FALSE(Read_work(cut, first, got)) << n << " of " << whole.size();
            // Ranges read before the cut was noticed must not be left for the caller to use.
            EXPECT_TRUE(got.empty());
        }
        // One byte more, half a range more and a range more than counted.
        for (std::size_t extra : {std::size_t{1}, sizeof(std::uint64_t), 2 * sizeof(std::uint64_t)}) {
            std::vector<char> longer = whole;
            longer.resize(whole.size() + extra, 0);
            // Sets the low byte of the last count on a little-endian machine, since a zero count
            // would be refused as an empty range. Where the first pending point is 0, the added
            // range {0, 1} is valid in itself, and the count in front is the only reason left to
            // refuse it.
            if (extra == 2 * sizeof(std::uint64_t)) longer[longer.size() - 8] = 1;  // a range of one point at 0
            std::uint64_t first = 0;
            std::vector<Point_range> got;
            EXPECT_FALSE(Read_work(longer, first, got)) << extra << " more after " << whole.size();
        }
    }
}

TEST(MpiWire, PointsGivenOutOfRangeAreRefused) {
    struct Case {
        const char* what;
        // The count is set by hand so that it can disagree with the ranges. For the one that
        // wraps, (2^60 + 1) ranges of 16 bytes come to 2^64 + 16, which is 16 in 64 bits: just the
        // bytes present, so a check by multiplying would let it through.
        std::uint64_t count, first_pending;
        // For the end that wraps, 150 + (2^64 - 101) comes to 49 in 64 bits, below the 200 points;
        // comparing first + count with the limit would accept it.
        std::vector<std::uint64_t> values;  // first, count of each range
    } cases[] = {
        {"a range past the study", 1, 3, {Work_points, 1}},
        {"a range that runs past the study", 1, 3, {150, 51}},
        {"a range whose end wraps", 1, 3, {150, UINT64_MAX - 100}},
        {"an empty range", 2, 0, {4, 2, 10, 0}},
        {"a range before the first pending", 2, 10, {10, 1, 9, 1}},
        {"the first pending past the study", 0, Work_points + 1, {}},
        // A count that the bytes left cannot hold, refused before any room
        // is made for it.
        {"a count far past the bytes", std::uint64_t{1} << 60, 0, {1, 1}},
        {"a count that wraps", (std::uint64_t{1} << 60) + 1, 0, {1, 1}},
        {"a count one short", 1, 0, {1, 1, 2, 1}},
    };
    for (const Case& c : cases) {
        // Two numbers come first, the count and the first pending point, then the values as they
        // stand, in the layout that Work writes.
        std::vector<char> bytes(sizeof(std::uint64_t) * (2 + c.values.size()));
        std::memcpy(bytes.data(), &c.count, sizeof c.count);
        std::memcpy(bytes.data() + 8, &c.first_pending, sizeof c.first_pending);
        // The data pointer of an empty vector may be null, and memcpy must not be given a null
        // pointer even for zero bytes.
        if (!c.values.empty()) std::memcpy(bytes.data() + 16, c.values.data(), 8 * c.values.size());
        std::uint64_t first = 0;
        std::vector<Point_range> got;
        EXPECT_FALSE(Read_work(bytes, first, got)) << c.what;
        // In the case of the empty range, the good range {4, 2} stands before the bad one and must
        // be discarded with it.
        EXPECT_TRUE(got.empty()) << c.what;
    }
}

// Summaries: none of the records, records whose improvement lines failed
// or not, an error of each kind that ends a segment.
constexpr std::uint64_t Summary_points = 1000;

// Three summaries: the whole study without records, a segment with both records and an error, and
// a segment of the last point alone with an error that is not a Run_error.
std::vector<Segment_summary> Summaries() {
    std::vector<Segment_summary> all;
    Segment_summary plain;
    plain.first = 0, plain.count = Summary_points;
    plain.counts = {1000, 0, 3, 997};
    all.push_back(plain);
    Segment_summary records;
    records.first = 40, records.count = 30;
    records.counts = {12, 7, 2, 3};
    for (std::uint64_t k = 0; k < 3; ++k) {
        Segment_record r;
        // Gives 41, 50 and 59, inside the segment of points 40 to 69.
        r.index = 41 + 9 * k;
        r.Q = 0.25 + k / 3.0;
        r.point = Solved_point(1e19 * static_cast<double>(k + 1)).result.point;
        // For k = 2 this is {2, 1, 0, 0}, whose last three do not add up to the first. The reader
        // accepts it, so counts are carried as they are and not checked against one another.
        r.before = {k, k / 2, k % 2, 0};
        // Only the middle record has an error, so one read into the record before or after it
        // shows.
        if (k == 1) r.line_error = std::make_exception_ptr(Run_error(Error_kind::Fp_invalid, Text_fp_invalid));
        records.records.push_back(r);
    }
    // The segment's own error comes on top of the records and of the error of one of them; the
    // three must arrive separately.
    records.error = std::make_exception_ptr(Run_error(Error_kind::Io, "Erreur E/S 105", 105));
    all.push_back(records);
    Segment_summary other;
    other.first = 999, other.count = 1;
    other.error = std::make_exception_ptr(std::runtime_error("std::bad_alloc"));
    all.push_back(other);
    return all;
}

// A null pointer must be answered before the rethrow, which requires a set one. "none" also makes
// a lost or an added error show as a plain difference of texts.
std::string Error_text(const std::exception_ptr& e) {
    if (!e) return "none";
    try {
        std::rethrow_exception(e);
    } catch (const Run_error& r) {
        return "Run_error " + std::to_string(static_cast<int>(r.kind())) + " " + std::to_string(r.io_code()) + " " +
               r.what();
    } catch (const std::exception& x) {
        return std::string("other ") + x.what();
    }
}

void Expect_same_counts(const Pair_counts& a, const Pair_counts& b) {
    EXPECT_EQ(a.pairs, b.pairs);
    EXPECT_EQ(a.admitted, b.admitted);
    EXPECT_EQ(a.over_limit, b.over_limit);
    EXPECT_EQ(a.not_solved, b.not_solved);
}

TEST(MpiWire, SummariesComeBackAsSent) {
    const std::vector<Segment_summary> sent = Summaries();
    Wire_writer w;
    // The summaries follow one another with nothing between them, so reading one byte too many or
    // too few of the first spoils the next.
    for (const Segment_summary& s : sent) w.Summary(s);
    Wire_reader r(w.Bytes().data(), w.Size());
    for (const Segment_summary& s : sent) {
        Segment_summary got;
        ASSERT_TRUE(r.Summary(Summary_points, got));
        EXPECT_EQ(got.first, s.first);
        EXPECT_EQ(got.count, s.count);
        Expect_same_counts(got.counts, s.counts);
        EXPECT_EQ(Error_text(got.error), Error_text(s.error));
        // Must end the test on a mismatch, because the loop below indexes both vectors by the sent
        // size.
        ASSERT_EQ(got.records.size(), s.records.size());
        for (std::size_t k = 0; k < s.records.size(); ++k) {
            EXPECT_EQ(got.records[k].index, s.records[k].index);
            EXPECT_TRUE(Same_bits(got.records[k].Q, s.records[k].Q));
            for (const Operating_point_field& f : Operating_point_fields)
                EXPECT_TRUE(Same_bits(got.records[k].point.*f.member, s.records[k].point.*f.member)) << f.name;
            // The flag is required to be true rather than compared, as these points come from
            // Solved_point, which sets it.
            EXPECT_TRUE(got.records[k].point.Solved);
            Expect_same_counts(got.records[k].before, s.records[k].before);
            EXPECT_EQ(Error_text(got.records[k].line_error), Error_text(s.records[k].line_error));
        }
    }
    EXPECT_TRUE(r.At_end());
}

TEST(MpiWire, ACutSummaryIsRefusedAtEveryLength) {
    for (const Segment_summary& s : Summaries()) {
        Wire_writer w;
        w.Summary(s);
        for (std::size_t n = 0; n < w.Size(); ++n) {
            // The reader is given the full buffer but told of n bytes, so it must go by its
            // length: the bytes that would complete the summary are still there in memory.
            Wire_reader r(w.Bytes().data(), n);
            Segment_summary got;
            EXPECT_FALSE(r.Summary(Summary_points, got)) << n << " of " << w.Size();
        }
    }
}

TEST(MpiWire, SummariesOutsideTheStudyAreRefused) {
    const Segment_summary with_records = Summaries()[1];
    struct Case {
        const char* what;
        // In the case that wraps, 40 + (2^64 - 21) comes to 19 in 64 bits, which looks like an end
        // inside the 1000 points. The segment of 30 points from 40 ends at 69, so 39 and 70 are
        // the nearest indexes outside it.
        std::uint64_t points, first, count, record_index;
    } cases[] = {
        {"an empty segment", Summary_points, 40, 0, 41},
        {"a segment past the study", 60, 40, 30, 41},
        {"a segment whose end wraps", Summary_points, 40, UINT64_MAX - 20, 41},
        {"a record before the segment", Summary_points, 40, 30, 39},
        {"a record after the segment", Summary_points, 40, 30, 70},
    };
    for (const Case& c : cases) {
        Segment_summary s = with_records;
        s.first = c.first, s.count = c.count;
        // Changes the last record only; those at 41 and 50 stay as they were, so the reader has to
        // check beyond the first record.
        s.records.back().index = c.record_index;
        Wire_writer w;
        w.Summary(s);
        Wire_reader r(w.Bytes().data(), w.Size());
        Segment_summary got;
        EXPECT_FALSE(r.Summary(c.points, got)) << c.what;
    }
}

// A Calculation's result: a solution whose every number differs (one read
// into another's place shows), with values a decimal text would lose; none;
// an error with its text.
std::vector<Combination_result> Results() {
    std::vector<Combination_result> all;
    Combination_result found;
    found.outcome = Combination_outcome::Solution;
    found.pair = {17, 52, 1.7e20, 52000};
    found.best.Q = 1.0 / 3.0;
    found.best.nD = 1.7e20;
    found.best.E_inj = 52000;
    found.best.point = Solved_point(1e20).result.point;
    // Has to come after the point is copied in, which would overwrite it.
    found.best.point.*Operating_point_fields[2].member = -0.0;
    int k = 0;
    // Negative values near -1e9, the first being -1e9 + 1/11, so that a sizing number cannot pass
    // for one of the point's.
    for (const Plant_sizing_field& f : Plant_sizing_fields) found.sizing.*f.member = -1e9 + ++k / 11.0;
    found.sizing.*Plant_sizing_fields[3].member = std::numeric_limits<double>::denorm_min();
    found.edges.bits = 0x5;
    found.pairs = 1, found.admitted = 1;
    all.push_back(found);
    Combination_result none;
    none.pairs = 1, none.not_solved = 1;
    all.push_back(none);
    Combination_result error;
    error.outcome = Combination_outcome::Error;
    error.error = "Division by zero in \xc3\xa9tendue";
    // More than 32 bits: cut to 32, the count would come back as 3.
    error.pairs = (std::uint64_t{1} << 40) + 3, error.over_limit = 2;
    all.push_back(error);
    return all;
}

TEST(MpiWire, ResultsComeBackAsSent) {
    const std::vector<Combination_result> sent = Results();
    Wire_writer w;
    // The numbers are 1, 8 and 15, so that they differ from the position in the list.
    for (std::size_t k = 0; k < sent.size(); ++k) w.Result(7 * k + 1, sent[k]);
    Wire_reader r(w.Bytes().data(), w.Size());
    for (std::size_t k = 0; k < sent.size(); ++k) {
        SCOPED_TRACE(k);
        const Combination_result& s = sent[k];
        std::uint64_t id = 0;
        Combination_result got;
        // The first two results have no error text, so the reader must clear what the caller's
        // object held before.
        got.error = "left over";
        ASSERT_TRUE(r.Result(id, got));
        EXPECT_EQ(id, 7 * k + 1);
        EXPECT_EQ(got.outcome, s.outcome);
        EXPECT_EQ(got.error, s.error);
        EXPECT_EQ(got.pair.n, s.pair.n);
        EXPECT_EQ(got.pair.e, s.pair.e);
        EXPECT_TRUE(Same_bits(got.pair.nD, s.pair.nD));
        EXPECT_TRUE(Same_bits(got.pair.E_inj, s.pair.E_inj));
        EXPECT_TRUE(Same_bits(got.best.Q, s.best.Q));
        EXPECT_TRUE(Same_bits(got.best.nD, s.best.nD));
        EXPECT_TRUE(Same_bits(got.best.E_inj, s.best.E_inj));
        EXPECT_EQ(got.best.point.Solved, s.best.point.Solved);
        for (const Operating_point_field& f : Operating_point_fields)
            EXPECT_TRUE(Same_bits(got.best.point.*f.member, s.best.point.*f.member)) << f.name;
        for (const Plant_sizing_field& f : Plant_sizing_fields)
            EXPECT_TRUE(Same_bits(got.sizing.*f.member, s.sizing.*f.member)) << f.name;
        EXPECT_EQ(got.edges, s.edges);
        for (const Combination_count_field& f : Combination_count_fields) EXPECT_EQ(got.*f.member, s.*f.member) << f.name;
    }
    EXPECT_TRUE(r.At_end());
}

TEST(MpiWire, ACutOrOutOfRangeResultIsRefused) {
    for (const Combination_result& s : Results()) {
        Wire_writer w;
        w.Result(3, s);
        for (std::size_t n = 0; n < w.Size(); ++n) {
            // An exact copy of n bytes, so that memory checkers can see a read past the cut.
            const std::vector<char> cut(w.Bytes().begin(), w.Bytes().begin() + static_cast<std::ptrdiff_t>(n));
            Wire_reader r(cut.data(), cut.size());
            std::uint64_t id = 0;
            Combination_result got;
            EXPECT_FALSE(r.Result(id, got)) << n << " of " << w.Size();
        }
    }
    // After the number (8 bytes): the outcome.
    Wire_writer w;
    w.Result(3, Combination_result{});
    // The nearest values on both sides of the valid outcomes, written over the four bytes after
    // the number.
    for (const std::int32_t outcome : {-1, static_cast<std::int32_t>(Combination_outcome::Error) + 1}) {
        std::vector<char> bad = w.Bytes();
        std::memcpy(bad.data() + 8, &outcome, sizeof outcome);
        Wire_reader r(bad.data(), bad.size());
        std::uint64_t id = 0;
        Combination_result got;
        EXPECT_FALSE(r.Result(id, got)) << outcome;
    }
}

// A Calculation lent, of each queue, with a key of none, one and several
// numbers (the extremes among them); cut at every length it is refused, and
// so is a key longer than the bytes left or a queue that is neither.
TEST(MpiWire, CalculationsLentComeBackAsSent) {
    const std::vector<Lent_calculation> sent{
        {0, false, {}},
        {(std::uint64_t{1} << 50) + 9, true, {-1}},
        {42, false, {3, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), 0, 7}},
    };
    Wire_writer w;
    w.Count(sent.size());
    for (const Lent_calculation& c : sent) w.Calculation(c);
    Wire_reader r(w.Bytes().data(), w.Size());
    std::uint64_t n = 0;
    ASSERT_TRUE(r.Count(n));
    ASSERT_EQ(n, sent.size());
    for (const Lent_calculation& c : sent) {
        // Filled beforehand with the other queue and a key of two numbers: the first Calculation
        // sent is not ahead and has an empty key, so anything the reader fails to overwrite shows.
        Lent_calculation got{5, true, {1, 2}};
        ASSERT_TRUE(r.Calculation(got));
        EXPECT_EQ(got.id, c.id);
        EXPECT_EQ(got.ahead, c.ahead);
        EXPECT_EQ(got.key, c.key);
    }
    EXPECT_TRUE(r.At_end());
    for (const Lent_calculation& c : sent) {
        Wire_writer one;
        one.Calculation(c);
        for (std::size_t k = 0; k < one.Size(); ++k) {
            const std::vector<char> cut(one.Bytes().begin(), one.Bytes().begin() + static_cast<std::ptrdiff_t>(k));
            Wire_reader cr(cut.data(), cut.size());
            Lent_calculation got;
            EXPECT_FALSE(cr.Calculation(got)) << k << " of " << one.Size();
        }
    }
    Wire_writer bad;
    bad.Calculation(sent[2]);
    std::vector<char> bytes = bad.Bytes();
    // Offset 9 is the key's length, after the 8-byte number and the queue's byte. The key sent has
    // five numbers, 40 bytes, so a length of 6 asks for 48. A length of 2^61 times 8 bytes is
    // 2^64, which wraps to 0 and would seem to fit if the product were compared.
    for (const auto& [at, value] : {std::pair<std::size_t, std::uint64_t>{9, 6}, {9, std::uint64_t{1} << 61}}) {
        std::vector<char> b = bytes;
        std::memcpy(b.data() + at, &value, sizeof value);
        Wire_reader br(b.data(), b.size());
        Lent_calculation got;
        EXPECT_FALSE(br.Calculation(got)) << value;
    }
    // The queue's byte may be 0 or 1. The loop above altered copies, so this is the one wrong
    // value in the message.
    bytes[8] = 2;
    Wire_reader qr(bytes.data(), bytes.size());
    Lent_calculation got;
    EXPECT_FALSE(qr.Calculation(got));
}

}  // namespace
