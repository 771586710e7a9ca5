// SPDX-License-Identifier: GPL-3.0-or-later
// What the ranks of a study send each other, as plain values one after the
// other: a count of points, the indices of points to solve with the first
// point still pending (every point before it is done), the outcomes
// of points solved, and a whole Calculation lent and its result (a point's numbers taken through Operating_point_fields, so
// that a field added there travels with no change here). A message that was
// cut or does not hold what it should is refused as a whole rather than read
// past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/batch_solver.h"
#include "study/calculation_farm.h"
#include "study/segments.h"
#include "study/sweep_engine.h"

namespace zantroc {

class Wire_writer {
public:
    void Count(std::uint64_t n);
    // The point's index in the stream, then its outcome: flags, the solver's
    // counts, the point's fields in table order and, for an error, its kind,
    // I/O code and text.
    void Outcome(std::uint64_t index, const Point_outcome& o);
    // Points given to a rank: the number of ranges, the first point still
    // pending (none before it is given out again, and every one before it
    // is done), each range's first point and count. None: no more will come.
    void Work(std::uint64_t first_pending, const std::vector<Point_range>& ranges);
    // A segment's summary: its points, counts and records, each record's
    // point through Operating_point_fields, and the errors as an outcome's.
    void Summary(const Segment_summary& s);
    // A Calculation's result, with the number the farm knows it by: its
    // outcome and error text, its best pair, point and plant (the point's
    // and the plant's numbers through their field tables), the window's
    // edges and the counts of its pairs.
    void Result(std::uint64_t id, const Combination_result& r);
    // A Calculation lent to a rank: its number, its queue and its key.
    void Calculation(const Lent_calculation& c);

    // The values of `other`, after these.
    void Append(const Wire_writer& other) { bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end()); }

    const std::vector<char>& Bytes() const { return bytes_; }
    std::size_t Size() const { return bytes_.size(); }
    void Clear() { bytes_.clear(); }

private:
    template <typename T>
    void Put(T value);
    void Put_text(std::string_view text);
    void Put_error(const std::exception_ptr& error);
    void Put_counts(const Pair_counts& c);

    std::vector<char> bytes_;
};

class Wire_reader {
public:
    Wire_reader(const char* data, std::size_t size) : at_(data), end_(data + size) {}

    // False, and nothing more read, once a value is missing or out of range.
    bool Count(std::uint64_t& n);
    bool Outcome(std::uint64_t& index, Point_outcome& o);
    // Points given, for a study of `points` points, as the whole of what is
    // left: refused when values are missing or follow the last range, when
    // the first pending is past the study, or a range is empty, runs past
    // the study or starts before the first pending.
    bool Work(std::uint64_t points, std::uint64_t& first_pending, std::vector<Point_range>& ranges);
    // A summary of a segment of a study of `points` points: refused when it
    // is empty or runs past the study, or a record lies outside it.
    bool Summary(std::uint64_t points, Segment_summary& s);
    // A Calculation's result: refused when its outcome is none of them.
    bool Result(std::uint64_t& id, Combination_result& r);
    // A Calculation lent: refused when its key runs past the message.
    bool Calculation(Lent_calculation& c);
    bool At_end() const { return at_ == end_; }

private:
    template <typename T>
    bool Get(T& value);
    bool Get_text(std::string& text);
    bool Get_error(std::exception_ptr& error);
    bool Get_counts(Pair_counts& c);
    bool Refuse() {
        at_ = end_;
        return false;
    }

    const char* at_;
    const char* end_;
};

}  // namespace zantroc
