// SPDX-License-Identifier: GPL-3.0-or-later
// The result of an operation that can fail outside the numerics (parsing a
// value, reading or writing a file): either its value or its failure, a kind
// and a text ready for the user. Faults inside a run stay exceptions
// (Run_error). A small stand-in for C++23's std::expected<T, Failure>, which
// this project's C++20 library does not have.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace zantroc {

// What failed, which decides how a program ends: a command line that is not
// one (status 2), a file that cannot be read or written, a run that ended in
// an error of the model, a fault of the program itself (status 1).
enum class Failure_kind { Usage, File, Run, Internal };

// The failure of an Expected: its kind and its text.
struct Failure {
    std::string text;
    Failure_kind kind = Failure_kind::File;
};

inline Failure Fail(std::string text, Failure_kind kind = Failure_kind::File) {
    return Failure{std::move(text), kind};
}
inline Failure Usage_failure(std::string text) { return Fail(std::move(text), Failure_kind::Usage); }

// The exit status of a program that ends with a failure of that kind.
constexpr int Exit_status(Failure_kind kind) { return kind == Failure_kind::Usage ? 2 : 1; }

template <class T = void>
class [[nodiscard]] Expected {
public:
    Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Expected(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // The failure and its text; only when there is no value.
    const Failure& failure() const { return std::get<1>(state_); }
    const std::string& error() const { return failure().text; }

private:
    std::variant<T, Failure> state_;
};

template <>
class [[nodiscard]] Expected<void> {
public:
    Expected() = default;
    Expected(Failure failure) : failure_(std::move(failure)), failed_(true) {}

    bool has_value() const { return !failed_; }
    explicit operator bool() const { return has_value(); }
    const Failure& failure() const { return failure_; }
    const std::string& error() const { return failure_.text; }

private:
    Failure failure_;
    bool failed_ = false;
};

}  // namespace zantroc
