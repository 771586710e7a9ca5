// SPDX-License-Identifier: GPL-3.0-or-later
// The run-time errors of the program and their texts, as the user sees them.
#pragma once

#include <stdexcept>
#include <string>

namespace zantroc {

enum class Error_kind {
    Range,           // a guarded narrowing does not fit
    Int_overflow,    // a guarded integer operation overflows
    Fp_invalid,      // invalid floating-point operation
    Fp_div_by_zero,  // floating-point division by zero
    Fp_overflow,     // floating-point overflow
    Io               // a failed console write
};

// An error that ends the running command. what() is the user's text, without
// the full stop that the message box adds.
class Run_error : public std::runtime_error {
public:
    Run_error(Error_kind kind, const std::string& text, int io_code = 0)
        : std::runtime_error(text), kind_(kind), io_code_(io_code) {}
    Error_kind kind() const noexcept { return kind_; }
    int io_code() const noexcept { return io_code_; }  // I/O errors only
private:
    Error_kind kind_;
    int io_code_;
};

inline constexpr const char* Text_range_error = "Erreur de vérification d'étendue";
inline constexpr const char* Text_int_overflow = "Débordement d'entier";
inline constexpr const char* Text_fp_invalid = "Opération en virgule flottante incorrecte";
inline constexpr const char* Text_fp_div_by_zero = "Division par zéro en virgule flottante";
inline constexpr const char* Text_fp_overflow = "Débordement en virgule flottante";

[[noreturn]] void Raise_range_error();
[[noreturn]] void Raise_int_overflow();
[[noreturn]] void Raise_fp_error(Error_kind kind);

// Guarded 32-bit integer arithmetic.
int Checked_add(int a, int b);
int Checked_mul(int a, int b);

}  // namespace zantroc
