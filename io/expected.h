// The result of an operation that can fail outside the numerics (parsing a
// value, reading or writing a file): either its value or the text of its
// failure, ready for the user. Faults inside a run stay exceptions
// (Run_error). A small stand-in for C++23's std::expected<T, std::string>,
// which this project's C++20 library does not have.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace zantroc {

// The failure of an Expected: its text.
struct Failure {
    std::string text;
};

inline Failure Fail(std::string text) { return Failure{std::move(text)}; }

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

    // The failure's text; only when there is no value.
    const std::string& error() const { return std::get<1>(state_).text; }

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
    const std::string& error() const { return failure_.text; }

private:
    Failure failure_;
    bool failed_ = false;
};

}  // namespace zantroc
