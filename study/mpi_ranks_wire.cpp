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
constexpr std::int32_t Other_error = -1;
constexpr std::int32_t Last_kind = static_cast<std::int32_t>(Error_kind::Io);
constexpr std::int32_t Last_outcome = static_cast<std::int32_t>(Solver_outcome::Not_converged);

}  // namespace

template <typename T>
void Wire_writer::Put(T value) {
    static_assert(std::is_arithmetic_v<T>);
    char raw[sizeof value];
    std::memcpy(raw, &value, sizeof value);
    bytes_.insert(bytes_.end(), raw, raw + sizeof value);
}

void Wire_writer::Put_text(std::string_view text) {
    Put(static_cast<std::uint64_t>(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
}

void Wire_writer::Count(std::uint64_t n) { Put(n); }

void Wire_writer::Outcome(std::uint64_t index, const Point_outcome& o) {
    const Solver_result& r = o.result;
    Put(index);
    Put(static_cast<std::int32_t>(r.point.Solved));
    Put(static_cast<std::int32_t>(r.outcome));
    Put(static_cast<std::uint32_t>(r.evaluations));
    Put(static_cast<std::uint64_t>(r.slowing_steps));
    for (const Operating_point_field& f : Operating_point_fields) Put(r.point.*f.member);
    if (!o.error) {
        Put(No_error);
        return;
    }
    try {
        std::rethrow_exception(o.error);
    } catch (const Run_error& e) {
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

void Wire_writer::Work(std::uint64_t first_pending, const std::vector<std::uint64_t>& indices) {
    Put(static_cast<std::uint64_t>(indices.size()));
    Put(first_pending);
    for (std::uint64_t i : indices) Put(i);
}

template <typename T>
bool Wire_reader::Get(T& value) {
    static_assert(std::is_arithmetic_v<T>);
    if (static_cast<std::size_t>(end_ - at_) < sizeof value) {
        at_ = end_;
        return false;
    }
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

bool Wire_reader::Work(std::uint64_t points, std::uint64_t& first_pending, std::vector<std::uint64_t>& indices) {
    indices.clear();
    std::uint64_t n = 0;
    if (!Get(n) || !Get(first_pending)) return false;
    // Exactly n indices left, checked before anything is made of n.
    const auto left = static_cast<std::uint64_t>(end_ - at_);
    if (first_pending > points || left % sizeof n != 0 || n != left / sizeof n) {
        at_ = end_;
        return false;
    }
    indices.reserve(static_cast<std::size_t>(n));
    for (std::uint64_t k = 0; k < n; ++k) {
        std::uint64_t i = 0;
        if (!Get(i)) return false;
        if (i >= points || i < first_pending) {
            at_ = end_;
            indices.clear();
            return false;
        }
        indices.push_back(i);
    }
    return true;
}

bool Wire_reader::Outcome(std::uint64_t& index, Point_outcome& o) {
    o = Point_outcome{};
    Solver_result& r = o.result;
    std::int32_t solved = 0, outcome = 0, error = 0;
    std::uint32_t evaluations = 0;
    std::uint64_t steps = 0;
    if (!Get(index) || !Get(solved) || !Get(outcome) || !Get(evaluations) || !Get(steps)) return false;
    if (solved < 0 || solved > 1 || outcome < 0 || outcome > Last_outcome) {
        at_ = end_;
        return false;
    }
    r.point.Solved = solved == 1;
    r.outcome = static_cast<Solver_outcome>(outcome);
    r.evaluations = evaluations;
    r.slowing_steps = steps;
    for (const Operating_point_field& f : Operating_point_fields)
        if (!Get(r.point.*f.member)) return false;
    if (!Get(error)) return false;
    if (error == No_error) return true;
    std::int32_t io_code = 0;
    std::string text;
    if (error == Other_error) {
        if (!Get_text(text)) return false;
        o.error = std::make_exception_ptr(std::runtime_error(text));
        return true;
    }
    if (error < 1 || error > 1 + Last_kind || !Get(io_code) || !Get_text(text)) {
        at_ = end_;
        return false;
    }
    o.error = std::make_exception_ptr(Run_error(static_cast<Error_kind>(error - 1), text, io_code));
    return true;
}

}  // namespace zantroc
