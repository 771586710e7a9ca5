// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of the I/O errors that end a run, as the run-time library words
// them: the one wording of every failed read, write or open of the programs'
// files and streams.
#pragma once

#include <string>

#include "model/errors.h"

namespace zantroc {

// Text of an I/O error number, as the run-time library words it: 2, 3, 4, 5,
// 100, 101 and 106 have their own texts, any other number n is
// "Erreur E/S n". A system error number that coincides with one of those is
// carried as Io_code_raw_errno + n, which reads "Erreur E/S n".
inline constexpr int Io_code_raw_errno = 1000000;
bool Io_code_is_library_number(int n);
std::string Io_error_text(int code);
[[noreturn]] void Raise_io_error(int code);

// Translation of errno to the run-time library's I/O error numbers.
int Io_code_of_errno(int err);
// The text of a system error number as the run-time library words it
// (ENOSPC "Disque plein", EBADF "Erreur E/S 105"): what every program says
// after "cannot write NAME: " and its like.
std::string System_error_text(int err);

}  // namespace zantroc
