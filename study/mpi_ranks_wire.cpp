// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/mpi_ranks_wire.h"

#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "model/errors.h"

namespace zantroc {

namespace {

// How an outcome's error travels: none, a Run_error of a kind (its code is
// 1 + the kind), or any other failure, which comes back as its text alone.
constexpr std::int32_t No_error = 0;
// Lies below the codes of a Run_error, which start at 1, so the two cannot meet. The failure's own
// type is not carried.
constexpr std::int32_t Other_error = -1;
// The reader accepts 1 to 1 + Last_kind for a Run_error. A larger enumerator would be sent but
// refused on arrival, so this bound and the two below must name the largest value of their
// enumerations.
constexpr std::int32_t Last_kind = static_cast<std::int32_t>(Error_kind::Io);
constexpr std::int32_t Last_outcome = static_cast<std::int32_t>(Solver_outcome::Not_converged);
constexpr std::int32_t Last_combination_outcome = static_cast<std::int32_t>(Combination_outcome::Error);

}  // namespace

// Appends the value's bytes as this machine holds them, with no padding between values and no
// conversion. Both ends must therefore agree on byte order and on the width of each type; the
// casts in the callers fix the width of enums and flags.
template <typename T>
void Wire_writer::Put(T value) {
    static_assert(std::is_arithmetic_v<T>);
    char raw[sizeof value];
    std::memcpy(raw, &value, sizeof value);
    bytes_.insert(bytes_.end(), raw, raw + sizeof value);
}

// The length goes ahead as 64 bits and no terminator follows, so an empty text takes 8 bytes and a
// null character inside the view is kept.
void Wire_writer::Put_text(std::string_view text) {
    Put(static_cast<std::uint64_t>(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
}

void Wire_writer::Count(std::uint64_t n) { Put(n); }

// The order here is the format: Wire_reader::Outcome must read the same types in the same order.
// The flag and the enum go as whole numbers so that the reader can test their range before it
// turns them back.
void Wire_writer::Outcome(std::uint64_t index, const Point_outcome& o) {
    const Solver_result& r = o.result;
    Put(index);
    Put(static_cast<std::int32_t>(r.point.Solved));
    Put(static_cast<std::int32_t>(r.outcome));
    Put(static_cast<std::uint32_t>(r.evaluations));
    Put(static_cast<std::uint64_t>(r.slowing_steps));
    for (const Operating_point_field& f : Operating_point_fields) Put(r.point.*f.member);
    Put_error(o.error);
}

// An exception_ptr means nothing in another process, so the error is thrown again here to learn
// its type. Run_error is caught first because handlers are tried in order, and a more general one
// would keep the text but lose the kind and the I/O code.
void Wire_writer::Put_error(const std::exception_ptr& error) {
    if (!error) {
        Put(No_error);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const Run_error& e) {
        // A kind of 0 travels as 1, which leaves 0 for No_error.
        Put(1 + static_cast<std::int32_t>(e.kind()));
        Put(static_cast<std::int32_t>(e.io_code()));
        Put_text(e.what());
    } catch (const std::exception& e) {
        Put(Other_error);
        Put_text(e.what());
    } catch (...) {
        Put(Other_error);
        Put_text("unknown failure");
    }
}

void Wire_writer::Put_counts(const Pair_counts& c) {
    Put(c.pairs);
    Put(c.admitted);
    Put(c.over_limit);
    Put(c.not_solved);
}

void Wire_writer::Work(std::uint64_t first_pending, const std::vector<Point_range>& ranges) {
    Put(static_cast<std::uint64_t>(ranges.size()));
    Put(first_pending);
    for (const Point_range& r : ranges) {
        Put(r.first);
        Put(r.count);
    }
}

// The Solved flags of the records are left out, since Segment_reducer makes records of solved
// points alone; Wire_reader::Summary sets them again.
void Wire_writer::Summary(const Segment_summary& s) {
    Put(s.first);
    Put(s.count);
    Put_counts(s.counts);
    Put(static_cast<std::uint64_t>(s.records.size()));
    for (const Segment_record& r : s.records) {
        Put(r.index);
        Put(r.Q);
        for (const Operating_point_field& f : Operating_point_fields) Put(r.point.*f.member);
        Put_counts(r.before);
        Put_error(r.line_error);
    }
    Put_error(s.error);
}

// The same fields go whatever the outcome, so the layout does not depend on it. The best point's
// Solved flag is sent here, unlike in a summary's records, because a result may have no solution.
void Wire_writer::Result(std::uint64_t id, const Combination_result& r) {
    Put(id);
    Put(static_cast<std::int32_t>(r.outcome));
    Put_text(r.error);
    Put(static_cast<std::int32_t>(r.pair.n));
    Put(static_cast<std::int32_t>(r.pair.e));
    Put(r.pair.nD);
    Put(r.pair.E_inj);
    Put(r.best.Q);
    Put(r.best.nD);
    Put(r.best.E_inj);
    Put(static_cast<std::int32_t>(r.best.point.Solved));
    for (const Operating_point_field& f : Operating_point_fields) Put(r.best.point.*f.member);
    for (const Plant_sizing_field& f : Plant_sizing_fields) Put(r.sizing.*f.member);
    Put(r.edges.bits);
    for (const Combination_count_field& f : Combination_count_fields) Put(r.*f.member);
}

void Wire_writer::Calculation(const Lent_calculation& c) {
    Put(c.id);
    Put(static_cast<std::uint8_t>(c.ahead));
    Put(static_cast<std::uint64_t>(c.key.size()));
    for (const std::int64_t v : c.key) Put(v);
}

template <typename T>
bool Wire_reader::Get(T& value) {
    static_assert(std::is_arithmetic_v<T>);
    // A failure moves the position to the end, so each later Get fails as well. At_end() is then
    // true too, which is why a caller must look at the returned false first.
    if (static_cast<std::size_t>(end_ - at_) < sizeof value) {
        at_ = end_;
        return false;
    }
    // Copied rather than read through a cast pointer because values need not be aligned: in a lent
    // Calculation a 64-bit count follows a single byte.
    std::memcpy(&value, at_, sizeof value);
    at_ += sizeof value;
    return true;
}

bool Wire_reader::Get_text(std::string& text) {
    std::uint64_t n = 0;
    if (!Get(n)) return false;
    if (n > static_cast<std::uint64_t>(end_ - at_)) {
        at_ = end_;
        return false;
    }
    text.assign(at_, static_cast<std::size_t>(n));
    at_ += n;
    return true;
}

bool Wire_reader::Count(std::uint64_t& n) { return Get(n); }

bool Wire_reader::Work(std::uint64_t points, std::uint64_t& first_pending, std::vector<Point_range>& ranges) {
    ranges.clear();
    std::uint64_t n = 0;
    if (!Get(n) || !Get(first_pending)) return false;
    // Exactly n ranges left, checked before anything is made of n.
    constexpr std::uint64_t Range_bytes = 2 * sizeof(std::uint64_t);
    const auto left = static_cast<std::uint64_t>(end_ - at_);
    // For two ranges, 32 bytes are left after the two leading numbers, and 32 / 16 gives 2.
    // Dividing the bytes left avoids n * 16, which would wrap to 0 for n = 2^60.
    if (first_pending > points || left % Range_bytes != 0 || n != left / Range_bytes) return Refuse();
    ranges.reserve(static_cast<std::size_t>(n));
    for (std::uint64_t k = 0; k < n; ++k) {
        Point_range r;
        if (!Get(r.first) || !Get(r.count)) return false;
        // The first point is tested against the study before the subtraction, which therefore
        // cannot wrap. With 100 points, a range from 90 may hold 10 points but not 11.
        if (r.count == 0 || r.first < first_pending || r.first >= points || r.count > points - r.first) {
            ranges.clear();
            return Refuse();
        }
        ranges.push_back(r);
    }
    return true;
}

bool Wire_reader::Get_counts(Pair_counts& c) {
    return Get(c.pairs) && Get(c.admitted) && Get(c.over_limit) && Get(c.not_solved);
}

bool Wire_reader::Summary(std::uint64_t points, Segment_summary& s) {
    s = Segment_summary{};
    std::uint64_t n = 0;
    if (!Get(s.first) || !Get(s.count) || !Get_counts(s.counts) || !Get(n)) return false;
    if (s.count == 0 || s.first >= points || s.count > points - s.first) return Refuse();
    // A record takes more than its index, gain and counts: a count of
    // records the bytes left cannot hold is refused before any room is made.
    constexpr std::uint64_t Least_record = 6 * sizeof(std::uint64_t);
    // The least record is 48 bytes, so with 100 bytes left a count of 3 is refused before the
    // resize.
    if (n > static_cast<std::uint64_t>(end_ - at_) / Least_record) return Refuse();
    s.records.resize(static_cast<std::size_t>(n));
    for (Segment_record& r : s.records) {
        if (!Get(r.index) || !Get(r.Q)) return false;
        if (r.index < s.first || r.index - s.first >= s.count) return Refuse();
        r.point.Solved = true;
        for (const Operating_point_field& f : Operating_point_fields)
            if (!Get(r.point.*f.member)) return false;
        if (!Get_counts(r.before) || !Get_error(r.line_error)) return false;
    }
    // Bytes may follow a summary, unlike the ranges of Work, so several can be read from one
    // message. After a false, s may hold part of a summary and must not be used.
    return Get_error(s.error);
}

bool Wire_reader::Outcome(std::uint64_t& index, Point_outcome& o) {
    o = Point_outcome{};
    Solver_result& r = o.result;
    std::int32_t solved = 0, outcome = 0;
    std::uint32_t evaluations = 0;
    std::uint64_t steps = 0;
    if (!Get(index) || !Get(solved) || !Get(outcome) || !Get(evaluations) || !Get(steps)) return false;
    if (solved < 0 || solved > 1 || outcome < 0 || outcome > Last_outcome) return Refuse();
    r.point.Solved = solved == 1;
    r.outcome = static_cast<Solver_outcome>(outcome);
    r.evaluations = evaluations;
    r.slowing_steps = steps;
    for (const Operating_point_field& f : Operating_point_fields)
        if (!Get(r.point.*f.member)) return false;
    return Get_error(o.error);
}

bool Wire_reader::Result(std::uint64_t& id, Combination_result& r) {
    r = Combination_result{};
    std::int32_t outcome = 0, n = 0, e = 0, solved = 0;
    if (!Get(id) || !Get(outcome) || !Get_text(r.error) || !Get(n) || !Get(e) || !Get(r.pair.nD) ||
        !Get(r.pair.E_inj) || !Get(r.best.Q) || !Get(r.best.nD) || !Get(r.best.E_inj) || !Get(solved))
        return false;
    if (outcome < 0 || outcome > Last_combination_outcome || solved < 0 || solved > 1) return Refuse();
    r.outcome = static_cast<Combination_outcome>(outcome);
    r.pair.n = n;
    r.pair.e = e;
    r.best.point.Solved = solved == 1;
    for (const Operating_point_field& f : Operating_point_fields)
        if (!Get(r.best.point.*f.member)) return false;
    for (const Plant_sizing_field& f : Plant_sizing_fields)
        if (!Get(r.sizing.*f.member)) return false;
    if (!Get(r.edges.bits)) return false;
    for (const Combination_count_field& f : Combination_count_fields)
        if (!Get(r.*f.member)) return false;
    return true;
}

bool Wire_reader::Calculation(Lent_calculation& c) {
    c = Lent_calculation{};
    std::uint8_t ahead = 0;
    std::uint64_t n = 0;
    if (!Get(c.id) || !Get(ahead) || !Get(n)) return false;
    // Dividing the bytes left keeps a huge n from wrapping and the resize below from asking for
    // more than the message can fill.
    if (ahead > 1 || n > static_cast<std::uint64_t>(end_ - at_) / sizeof(std::int64_t)) return Refuse();
    c.ahead = ahead == 1;
    c.key.resize(static_cast<std::size_t>(n));
    for (std::int64_t& v : c.key)
        if (!Get(v)) return false;
    return true;
}

bool Wire_reader::Get_error(std::exception_ptr& out) {
    out = nullptr;
    std::int32_t error = 0;
    if (!Get(error)) return false;
    if (error == No_error) return true;
    std::int32_t io_code = 0;
    std::string text;
    if (error == Other_error) {
        if (!Get_text(text)) return false;
        out = std::make_exception_ptr(std::runtime_error(text));
        return true;
    }
    if (error < 1 || error > 1 + Last_kind) return Refuse();
    if (!Get(io_code) || !Get_text(text)) return false;
    // Comes back as a Run_error, so a handler for that type, such as the one in
    // Combination_merge::Finish, treats it as if raised on this rank. Code 1 becomes kind 0 again.
    out = std::make_exception_ptr(Run_error(static_cast<Error_kind>(error - 1), text, io_code));
    return true;
}

}  // namespace zantroc
