// SPDX-License-Identifier: GPL-3.0-or-later
// The input file that the headless programs and Python read: a design as a
// TOML file, its keys the options' names, in tables by what they set:
//   [settings]    the eight settings (rp-dm = 40, configuration = "WR")
//   [parameters]  the model's parameters (field = 6.5)
//   [sweep]       zantroc-sweep's axes (he3 = "0:10:5", rp-dm = [40, 45])
//   [search]      zantroc-optimize's vary, maximize or minimize, require
//   [uncertain]   zantroc-uncertainty's distributions (field = "DIST"), samples, ...
//   [output]      csv, plot, map, plot-x, plot-y, jobs, the output flags
// Any value may be written { value = V, note = "why" }, the note kept with it.
// A value means what the same text means on the command line, to the bit: a
// number is taken as the text the file holds (0.2 is the decimal text, never
// a double read back), a string as its characters. The file is read into the
// options it stands for; the command line's options come after and override
// them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "io/expected.h"

namespace zantroc {

// One option the input file gives, as the command line would give it.
struct Input_argument {
    std::string option;   // without the dashes: "rp-dm", "sweep", "vary"
    std::string value;    // "" for a flag
    bool flag = false;    // an option that takes no value
    // Where it comes from: its key in its table, its place ("design.toml:4:9")
    // and its note; an argument of the command line has no place. Each
    // initialised here, so that {option, value} names the rest empty.
    std::string table{}, key{}, place{}, note{};
};

// What a program reads from a file: whether it has an option (without the
// dashes), whether that option is a flag, and which of the tables it knows.
struct Input_reader {
    std::string program;  // "zantroc-sweep"
    std::function<bool(std::string_view)> has_option, is_flag;
    std::vector<std::string> tables;  // "settings", "parameters", "sweep", "output"
};

// The table an option belongs in ("" for one that is no part of a design:
// --resume, --progress, --input, ...), and its key there.
std::string Input_table_of(std::string_view option);

// The tables every input file may hold, in the order they are written.
const std::vector<std::string>& Input_tables();

// Reads the input file `path` into the options it gives, in the order of the
// file. Fails with "design.toml:12:5: rp-dm = 300 is out of range 0..255": a
// syntax error, a table the program does not know, an unknown key (with the
// nearest known name), a value of the wrong kind or out of its range.
// A file larger than Input_file_limit is refused.
Expected<std::vector<Input_argument>> Read_input_file(const std::string& path, const Input_reader& reader);
inline constexpr std::size_t Input_file_limit = std::size_t{64} << 20;
// The same, from the text of a file named `name`.
Expected<std::vector<Input_argument>> Read_input_text(std::string_view text, const std::string& name,
                                                      const Input_reader& reader);

// The input file that gives `arguments` (the command line's and the file's
// as the program took them; a repeated option the last but for the ones that
// add: --sweep, --vary, --require, and the objectives, two of which are a
// front), with their notes; the model parameters
// not given as comments holding their defaults.
std::string Input_file_text(const std::vector<Input_argument>& arguments, std::string_view program);

// The notes of the input file a program took its options from, kept so that
// what it writes of them (a study's record) keeps them too: the note of an
// option (for --sweep, --vary, --uncertain and --require, of the one with
// that value), "" when none.
void Keep_input_notes(const std::vector<Input_argument>& taken);
std::string Input_note(std::string_view option, std::string_view value);

// Whether `text` is written in the file as a bare TOML number (else as a
// string), so that it reads back as the same text.
bool Is_toml_number(std::string_view text);

// The keys of the format, one row each, from the settings table and the
// options: what the manual and docs/input-file.md list.
struct Input_key_row {
    std::string table, key, takes, unit, what;
};
std::vector<Input_key_row> Input_key_rows();
std::string Input_keys_markdown();
std::string Input_keys_roff();

}  // namespace zantroc
