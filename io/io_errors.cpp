// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/io_errors.h"

#include <cerrno>
#include <cstdio>

namespace zantroc {

// Turns errno values into the run-time library's error numbers, and those into French texts or a
// thrown Run_error. A number shifted by Io_code_of_errno stays shifted until it is worded or
// thrown. The set tested here must match the cases worded in Io_error_text, or a system error
// would borrow a library text.
bool Io_code_is_library_number(int n) {
    return n == 2 || n == 3 || n == 4 || n == 5 || n == 100 || n == 101 || n == 106;
}

std::string Io_error_text(int code) {
    // A shifted code bypasses the switch: 1000005 becomes 5 and reads "Erreur E/S 5", not the
    // refused-access text.
    if (code > Io_code_raw_errno) code -= Io_code_raw_errno;
    else switch (code) {
    case 2: return "Fichier introuvable";
    case 3: return "Nom de fichier incorrect";
    case 4: return "Trop de fichiers ouverts";
    case 5: return "Accès au fichier refusé";
    case 100: return "Lecture au-delà de la fin de fichier";
    case 101: return "Disque plein";
    case 106: return "Saisie numérique incorrecte";
    default: break;
    }
    // Room for the 11-byte prefix, a 32-bit int's 11 characters at most and the terminator: 23
    // bytes.
    char buf[32];
    std::snprintf(buf, sizeof buf, "Erreur E/S %d", code);
    return buf;
}

void Raise_io_error(int code) {
    // The text needs the code still shifted; the error carries the plain number.
    throw Run_error(Error_kind::Io, Io_error_text(code), code > Io_code_raw_errno ? code - Io_code_raw_errno : code);
}

int Io_code_of_errno(int err) {
    switch (err) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM: return 5;
    case ENOSPC: return 101;
    case EBADF: return 105;
    default:
        // Another error keeps its own number, unless that number means
        // something else to the run-time library (EIO is 5, for one).
        return Io_code_is_library_number(err) ? Io_code_raw_errno + err : err;
    }
}

std::string System_error_text(int err) { return Io_error_text(Io_code_of_errno(err)); }

}  // namespace zantroc
