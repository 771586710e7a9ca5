// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <regex>

#include <toml++/toml.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/argument_text.h"
#include "io/io_errors.h"
#include "scan/decimal_text.h"
#include "scan/model_parameters.h"
#include "scan/settings_table.h"

namespace zantroc {

namespace {

// What a key of a table takes.
enum class Kind {
    Number,  // a number, its text as written (or a string holding it)
    Word,    // a string
    Texts,   // a string, or a list of them (and of numbers) joined by commas
    Flag,    // true or false
};

// The keys of [search] and [output], the options they give, and what they
// take. A key is read only by a program that has its option.
struct Other_key {
    // A key stands in one table only, which lets Home_of and Input_table_of find the table from
    // the key alone.
    const char* table;
    const char* key;
    Kind kind;
    bool repeated;  // each element of a list is an option of its own
    // Text for the key listings; what Read_key accepts is decided by kind.
    const char* takes;
    const char* what;
};
// The order of the rows is the order in which Input_file_text writes a table's keys and
// Input_key_rows lists them.
constexpr Other_key Other_keys[] = {
    {"search", "vary", Kind::Texts, true, "list of \"NAME=VALUES\"", "the settings searched (--vary)"},
    {"search", "maximize", Kind::Texts, true, "string, or a list of two", "the objective, its greatest value (--maximize); two of them, a front"},
    {"search", "minimize", Kind::Texts, true, "string, or a list of two", "the objective, its least value (--minimize); two of them, a front"},
    {"search", "require", Kind::Texts, true, "list of \"NAME>=X\"", "the requirements (--require)"},
    {"search", "whole-reactor-limits", Kind::Flag, false, "true or false", "--whole-reactor-limits"},
    {"search", "exhaustive", Kind::Flag, false, "true or false", "every point of the domain evaluated (--exhaustive)"},
    {"uncertain", "samples", Kind::Number, false, "whole number", "the samples drawn (--samples)"},
    {"uncertain", "seed", Kind::Number, false, "whole number", "the seed of the draws (--seed)"},
    {"uncertain", "sampling", Kind::Word, false, "string", "how they are drawn (--sampling)"},
    {"uncertain", "at-pair", Kind::Texts, false, "list [n, e]", "one pair instead of the window (--at-pair)"},
    {"uncertain", "sensitivity", Kind::Flag, false, "true or false", "the Sobol' indices (--sensitivity)"},
    {"output", "csv", Kind::Word, false, "string", "the CSV file (--csv)"},
    {"output", "plot", Kind::Word, false, "string", "the plot (--plot)"},
    {"output", "map", Kind::Word, false, "string", "the Q map (--map)"},
    {"output", "plot-x", Kind::Word, false, "string", "the plot's x axis (--plot-x)"},
    {"output", "plot-y", Kind::Texts, false, "string or list", "the plot's panels (--plot-y)"},
    {"output", "jobs", Kind::Number, false, "whole number", "the threads (--jobs)"},
    {"output", "markdown", Kind::Flag, false, "true or false", "--markdown"},
    {"output", "roff", Kind::Flag, false, "true or false", "--roff"},
};

// Both names must match, so a key placed in the wrong table gives nullptr and Read_key can then
// name its proper table.
const Other_key* Find_other_key(std::string_view table, std::string_view key) {
    for (const Other_key& k : Other_keys)
        if (table == k.table && key == k.key) return &k;
    return nullptr;
}

// The keys a table may hold, for the nearest name.
std::vector<std::string> Keys_of(std::string_view table) {
    std::vector<std::string> keys;
    for (const Settings_option& s : Settings_options()) {
        const bool parameter = s.parameter != nullptr;
        // [sweep] takes the keys of both [settings] and [parameters], hence the last case.
        if ((table == "settings" && !parameter) || (table == "parameters" && parameter) || table == "sweep")
            keys.emplace_back(s.name);
    }
    for (const Other_key& k : Other_keys)
        if (table == k.table) keys.emplace_back(k.key);
    return keys;
}

// The edit distance between two names: the fewest single characters inserted, deleted or replaced
// to turn one into the other. "sed" and "seed" are 1 apart. One row of the usual table is kept and
// overwritten for each character of a.
std::size_t Distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Holds the previous row's entry one column to the left, which the single row has already
        // overwritten by the time it is needed.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            // The least of deleting a character, inserting one, and replacing one, which costs
            // nothing when the two are equal.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// On equal distances the earlier name stays, because the test is strict; an empty list gives an
// empty text.
std::string Nearest(std::string_view key, const std::vector<std::string>& known) {
    std::string best;
    std::size_t best_distance = SIZE_MAX;
    for (const std::string& k : known) {
        const std::size_t d = Distance(key, k);
        if (d < best_distance) best_distance = d, best = k;
    }
    return best;
}

std::string Listed(const std::vector<std::string>& tables) {
    std::string s;
    // Two names come out as "[settings], [sweep]".
    for (std::size_t k = 0; k < tables.size(); ++k) s += (k ? ", [" : "[") + tables[k] + "]";
    return s;
}

// A TOML string as written: quoted, with its escapes.
std::string Quoted(std::string_view text) {
    std::string s = "\"";
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte from 0x80 up would be negative and count as a control
        // character below; as unsigned it is copied unchanged.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') s += '\\', s += c;
        else if (c == '\n') s += "\\n";
        else if (c == '\t') s += "\\t";
        else if (c == '\r') s += "\\r";
        else if (u < 0x20 || u == 0x7f) {
            char e[8];
            std::snprintf(e, sizeof e, "\\u%04X", u);
            s += e;
        } else s += c;
    }
    return s + "\"";
}

// Names what the file holds, with its article, for messages of the form "takes a number, not a
// list".
const char* Kind_name(const toml::node& n) {
    switch (n.type()) {
        case toml::node_type::string: return "a string";
        case toml::node_type::integer: return "a whole number";
        case toml::node_type::floating_point: return "a number";
        case toml::node_type::boolean: return "a boolean";
        case toml::node_type::array: return "a list";
        case toml::node_type::table: return "a table";
        default: return "a date or time";
    }
}

// Turns the text of one input file into option arguments: Read orders the tables, Read_table the
// keys of each, and Read_key checks one value and appends its arguments. It copies neither the
// text, the name nor the reader, so all three must outlive it. The first failure ends the reading
// and is returned with its place in the file.
class File_reader {
public:
    File_reader(std::string_view text, const std::string& name, const Input_reader& reader)
        : text_(text), name_(name), reader_(reader) {
        line_starts_.push_back(0);
        for (std::size_t k = 0; k < text_.size(); ++k)
            if (text_[k] == '\n') line_starts_.push_back(k + 1);
    }

    // Parses the whole text first, so a syntax error anywhere is reported before any key is looked
    // at. Each table is then checked for being a table, being known and being read by this
    // program, before its keys are read.
    Expected<std::vector<Input_argument>> Read() {
        toml::table root;
        // The parser reports errors by throwing; they are turned into failures here.
        try {
            root = toml::parse(text_, name_);
        } catch (const toml::parse_error& e) {
            // Tried first, because it names the number and its key where the parser's message does
            // not; for other errors it gives nullopt and the parser's description is used.
            if (auto number = Number_out_of_range(e)) return Usage_failure(*number);
            return Usage_failure(Place(e.source().begin) + ": " + std::string(e.description()));
        }
        // The tables in the order of the file.
        std::vector<std::pair<const toml::key*, const toml::node*>> tables;
        // The pointers lead into root, which must stay unchanged while they are in use.
        for (auto&& [key, node] : root) tables.emplace_back(&key, &node);
        // The parser's table iterates by key name, not by position. Sorting restores the order of
        // the file, on which the order of the arguments and the choice of the first error depend.
        std::sort(tables.begin(), tables.end(), [](const auto& a, const auto& b) { return Before(*a.first, *b.first); });
        std::vector<Input_argument> arguments;
        for (const auto& [key, node] : tables) {
            const std::string table(key->str());
            const std::string place = Place(key->source().begin);
            if (!node->is_table()) {
                // Each table can hold a note, so a stray one has no single home to suggest.
                const std::string where = table == "note" ? "" : Home_of(table);
                return Usage_failure(place + ": " + table + " is not in a table" +
                                     (where.empty() ? "" : " (it belongs in [" + where + "])"));
            }
            const auto& all = Input_tables();
            if (std::find(all.begin(), all.end(), table) == all.end())
                return Usage_failure(place + ": unknown table [" + table + "] (the tables are " + Listed(all) + ")");
            // A known table can still be foreign to this program; the separate message lists those
            // it does read.
            if (std::find(reader_.tables.begin(), reader_.tables.end(), table) == reader_.tables.end())
                return Usage_failure(place + ": " + reader_.program + " reads no table [" + table + "] (it reads " +
                                     Listed(reader_.tables) + ")");
            if (auto read = Read_table(table, *node->as_table(), arguments); !read) return read.failure();
        }
        return arguments;
    }

private:
    // Orders keys by line, then by column, so that several keys on one line keep their order too.
    static bool Before(const toml::key& a, const toml::key& b) {
        const auto& p = a.source().begin;
        const auto& q = b.source().begin;
        return p.line != q.line ? p.line < q.line : p.column < q.column;
    }

    std::string Place(const toml::source_position& p) const {
        return name_ + ":" + std::to_string(p.line) + ":" + std::to_string(p.column);
    }

    // A number beyond a double's range (1e999) that the parser refuses,
    // named where it starts in the words of every reader of numbers, with its
    // key when it is a key's whole value: "field = 1e999 is not a decimal
    // number within the range of a double".
    std::optional<std::string> Number_out_of_range(const toml::parse_error& e) const {
        const auto& p = e.source().begin;
        // The error carries no code for this case, so it is recognised by the parser's wording;
        // with any other wording the function gives up and the parser's own message stands. The
        // position tests keep the index into line_starts_ in range.
        if (std::string_view(e.description()).find("could not be interpreted as a value") == std::string_view::npos ||
            p.line == 0 || p.line > line_starts_.size() || p.column < 2)
            return std::nullopt;
        const std::size_t line = line_starts_[p.line - 1];
        // Columns count from 1, so this is the offset of the reported position, taken as the end
        // of the number.
        const std::size_t end = line + p.column - 1;
        if (end > text_.size()) return std::nullopt;
        // Walks back over the characters a number can have, but not past the start of the line.
        std::size_t start = end;
        while (start > line && std::strchr("0123456789eE+-._", text_[start - 1])) --start;
        const std::string number(text_.substr(start, end - start));
        // Continues only for a text that is a decimal by the grammar and yet has no double. A
        // number with underscores is outside that grammar and keeps the parser's message.
        if (!Is_decimal_text(number) || Read_decimal(number)) return std::nullopt;
        std::string_view before = text_.substr(line, start - line);
        while (!before.empty() && (before.back() == ' ' || before.back() == '\t')) before.remove_suffix(1);
        std::string what = number;
        // An equals sign just before the number means that it is a key's whole value; after "[" or
        // "," it is one element of a list and is named alone.
        if (!before.empty() && before.back() == '=') {
            before.remove_suffix(1);
            while (!before.empty() && (before.front() == ' ' || before.front() == '\t')) before.remove_prefix(1);
            while (!before.empty() && (before.back() == ' ' || before.back() == '\t')) before.remove_suffix(1);
            // Only a plain key is repeated. In "x = { value = 1e999" the text before the last
            // equals sign holds blanks and a brace, so the number stands alone.
            if (!before.empty() && before.find_first_of(" \t=[{,") == std::string_view::npos)
                what = std::string(before) + " = " + number;
        }
        toml::source_position at = p;
        // Back to a column counted from 1: in "field = 1e999" the number starts at offset 8, so
        // column 9.
        at.column = static_cast<toml::source_index>(start - line + 1);
        return Place(at) + ": " + what + " " + Decimal_refusal(number);
    }

    // The table a key that is in none belongs in.
    static std::string Home_of(std::string_view key) {
        if (const Settings_option* s = Find_settings_option(key)) return s->parameter ? "parameters" : "settings";
        for (const Other_key& k : Other_keys)
            if (key == k.key) return k.table;
        return "";
    }

    // The text of a number as the file writes it.
    std::string Number_text(const toml::node& n) const {
        // Taken from the source text and not from the parsed value, which would no longer tell
        // "1.50" from "1.5" or "1e6" from "1000000.0".
        const auto& p = n.source().begin;
        if (p.line == 0 || p.line > line_starts_.size()) return "";
        std::size_t at = line_starts_[p.line - 1] + p.column - 1;
        std::size_t end = at;
        while (end < text_.size() && !std::strchr(",]} \t\r\n#", text_[end])) ++end;
        return std::string(text_.substr(at, end - at));
    }

    // A scalar's text: a number as written, a string as it reads.
    std::optional<std::string> Scalar_text(const toml::node& n) const {
        if (n.is_string()) return std::string(*n.value<std::string_view>());
        if (n.is_integer() || n.is_floating_point()) return Number_text(n);
        // Booleans, dates, lists and tables have no scalar text; the callers turn this into a
        // message naming the kind.
        return std::nullopt;
    }

    // Takes the keys in file order, separates a value from its note, lets Read_key append the
    // arguments, and then marks those arguments with their table, key, place and note.
    Expected<> Read_table(const std::string& table, const toml::table& t, std::vector<Input_argument>& out) {
        std::vector<std::pair<const toml::key*, const toml::node*>> keys;
        for (auto&& [key, node] : t) keys.emplace_back(&key, &node);
        std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return Before(*a.first, *b.first); });
        for (const auto& [k, node] : keys) {
            const std::string key(k->str());
            const std::string place = Place(k->source().begin);
            // A table's own note is checked for its type and then passed over: it gives no
            // argument.
            if (key == "note") {
                if (!node->is_string())
                    return Usage_failure(place + ": the note of [" + table + "] is " + Kind_name(*node) + ", not a string");
                continue;
            }
            // { value = V, note = "..." }
            const toml::node* value = node;
            std::string note;
            // A key written as a sub-table with its own header is a table to the parser as well,
            // and follows the same rule as the inline form.
            if (const toml::table* inline_table = node->as_table()) {
                for (auto&& [ik, iv] : *inline_table) {
                    if (ik.str() != "value" && ik.str() != "note")
                        return Usage_failure(Place(ik.source().begin) + ": " + key + " holds '" + std::string(ik.str()) +
                                             "': a value with a note is { value = V, note = \"...\" }");
                }
                // From here on the inner value stands for the key, so Read_key does not need to
                // know whether a note was given.
                value = inline_table->get("value");
                if (!value) return Usage_failure(place + ": " + key + " has a note but no value");
                if (const toml::node* n = inline_table->get("note")) {
                    if (!n->is_string())
                        return Usage_failure(Place(n->source().begin) + ": the note of " + key + " is " + Kind_name(*n) +
                                             ", not a string");
                    note = std::string(*n->value<std::string_view>());
                }
            }
            // Read_key can add several arguments for a list, or none for a flag that is false, so
            // the new ones are found by the size before the call.
            const std::size_t first = out.size();
            if (auto read = Read_key(table, key, place, *value, out); !read) return read;
            for (std::size_t k2 = first; k2 < out.size(); ++k2) {
                out[k2].table = table;
                out[k2].key = key;
                // Sweeps and distributions have already set the place of their value; the others
                // get the place of their key.
                if (out[k2].place.empty()) out[k2].place = place;
                out[k2].note = note;
            }
        }
        return {};
    }

    // Checks one value and appends what the command line would have given for it. The table
    // decides the route: settings and parameters, sweeps, distributions of parameters, and last
    // the keys of Other_keys. Place is the key's position and is used when the key itself is
    // refused; at is the value's position, used when the value is.
    Expected<> Read_key(const std::string& table, const std::string& key, const std::string& place,
                        const toml::node& value, std::vector<Input_argument>& out) {
        const std::string at = Place(value.source().begin);
        auto unknown = [&]() -> Failure {
            const std::string home = Home_of(key);
            // A key known elsewhere is sent to its own table. In [sweep] the nearest name is
            // offered instead, as that table borrows the keys of two others.
            if (!home.empty() && home != table && table != "sweep")
                return Usage_failure(place + ": " + key + " belongs in [" + home + "], not in [" + table + "]");
            return Usage_failure(place + ": unknown key " + key + " in [" + table + "] (did you mean " +
                                 Nearest(key, Keys_of(table)) + "?)");
        };
        if (table == "settings" || table == "parameters") {
            const Settings_option* s = Find_settings_option(key);
            // Both tables share one list of options; a non-null parameter tells which of the two
            // an option belongs to.
            if (!s || (s->parameter != nullptr) != (table == "parameters")) return unknown();
            const std::optional<std::string> text = value.is_array() || value.is_boolean() ? std::nullopt : Scalar_text(value);
            const bool word = s->word != nullptr;
            // A number may also be written as a string, but a word has to be one.
            if (!text || (word && !value.is_string()))
                return Usage_failure(at + ": " + key + " takes " + (word ? "a string" : "a number") + ", not " +
                                     Kind_name(value));
            // The value is taken as an option's value would be, to see whether it is accepted. The
            // result is used for the range test below and then dropped; what is passed on is the
            // text.
            Settings_values scratch;
            if (auto taken = Take_option_value(*s, *text, scratch); !taken) {
                // "option --rp-dm: 'x' is not a whole number" -> "rp-dm = x is not a whole number"
                const std::string& e = taken.error();
                // Cutting just after the closing quote leaves " is not a whole number" to follow
                // the key and value. A message of another form is appended whole after a colon.
                const std::size_t quote = e.find("' is ");
                const std::string written = value.is_string() ? Quoted(*text) : *text;
                return Usage_failure(at + ": " + key + " = " + written +
                                     (quote == std::string::npos ? ": " + e : e.substr(quote + 1)));
            }
            if (s->number) {
                // number is a pointer to a member of Settings_values, filled by the successful
                // call above.
                const std::int32_t v = *(scratch.*s->number);
                if (v < s->min || v > s->max)
                    return Usage_failure(at + ": " + key + " = " + *text + " is out of range " + std::to_string(s->min) +
                                         ".." + std::to_string(s->max));
            }
            // Comes after the checks of the value, so a wrong value is reported even when this
            // program lacks the option.
            if (!reader_.has_option(key)) return Usage_failure(place + ": " + reader_.program + " has no option --" + key);
            out.push_back({key, *text});
            return {};
        }
        if (table == "sweep") {
            if (!Find_settings_option(key)) return unknown();
            std::string values;
            if (const toml::array* list = value.as_array()) {
                // An empty list would give "key=" with no values to sweep.
                if (list->empty()) return Usage_failure(at + ": the sweep of " + key + " is an empty list");
                for (const toml::node& e : *list) {
                    const auto text = Scalar_text(e);
                    if (!text)
                        return Usage_failure(Place(e.source().begin) + ": a value of the sweep of " + key + " is " +
                                             Kind_name(e) + ", not a number or a string");
                    // The elements are joined as the option takes them: a list [1, 2] under the
                    // key k becomes "k=1,2". A string such as "A:B:STEP" passes through as it is.
                    values += (values.empty() ? "" : ",") + *text;
                }
            } else if (value.is_string()) {
                values = *Scalar_text(value);
            } else {
                return Usage_failure(at + ": the sweep of " + key + " is " + Kind_name(value) +
                                     ", not a list or a string \"A:B:STEP\"");
            }
            out.push_back({"sweep", key + "=" + values});
            // The value's place, so that a later complaint about the range points at the range and
            // not at the key.
            out.back().place = at;
            return {};
        }
        // [uncertain] holds two sorts of keys: names of parameters, each with a distribution, and
        // options of its own such as samples. A key of [settings] is neither and falls through to
        // the unknown-key message.
        const Settings_option* uncertain = table == "uncertain" ? Find_settings_option(key) : nullptr;
        if (uncertain && uncertain->parameter) {
            if (!value.is_string())
                return Usage_failure(at + ": " + key + " takes a distribution as a string, not " + Kind_name(value));
            out.push_back({"uncertain", key + "=" + *Scalar_text(value)});
            out.back().place = at;
            return {};
        }
        const Other_key* other = Find_other_key(table, key);
        if (!other) return unknown();
        // Unlike in [settings], the option is checked before the value here.
        if (!reader_.has_option(key)) return Usage_failure(place + ": " + reader_.program + " has no option --" + key);
        switch (other->kind) {
            case Kind::Flag:
                if (!value.is_boolean())
                    return Usage_failure(at + ": " + key + " takes true or false, not " + Kind_name(value));
                // A flag has no negative form: false gives no argument, just as if the key were
                // left out.
                if (*value.value<bool>()) out.push_back({key, "", true});
                return {};
            case Kind::Number:
            case Kind::Word: {
                const bool number = other->kind == Kind::Number;
                // A whole number may come as a string, but one with a fraction or an exponent is
                // refused. The text itself is not examined further here.
                if ((number && !(value.is_integer() || value.is_string())) || (!number && !value.is_string()))
                    return Usage_failure(at + ": " + key + " takes " + (number ? "a whole number" : "a string") +
                                         ", not " + Kind_name(value));
                out.push_back({key, *Scalar_text(value)});
                return {};
            }
            case Kind::Texts: {
                std::vector<std::string> texts;
                if (const toml::array* list = value.as_array()) {
                    for (const toml::node& e : *list) {
                        const auto text = Scalar_text(e);
                        if (!text)
                            return Usage_failure(Place(e.source().begin) + ": a value of " + key + " is " + Kind_name(e) +
                                                 ", not a string");
                        texts.push_back(*text);
                    }
                } else if (const auto text = value.is_string() ? Scalar_text(value) : std::nullopt) {
                    // A lone string counts as a list of one; a lone number does not, although
                    // numbers are accepted inside a list.
                    texts.push_back(*text);
                } else {
                    return Usage_failure(at + ": " + key + " takes a string or a list of them, not " + Kind_name(value));
                }
                // Repeated options get one argument per element. The others get a single argument
                // joined by commas, so at-pair = [3, 4] becomes "3,4".
                if (other->repeated) {
                    for (const std::string& t : texts) out.push_back({key, t});
                } else {
                    std::string joined;
                    for (const std::string& t : texts) joined += (joined.empty() ? "" : ",") + t;
                    out.push_back({key, joined});
                }
                return {};
            }
        }
        return {};
    }

    std::string_view text_;
    const std::string& name_;
    const Input_reader& reader_;
    // Offsets into text_, which turn the parser's lines and columns back into positions in the
    // text.
    std::vector<std::size_t> line_starts_;
};

}  // namespace

// The order here is also the order of the tables in Input_file_text and in the key listings. The
// returned reference stays valid, as the list is static.
const std::vector<std::string>& Input_tables() {
    static const std::vector<std::string> tables = {"settings", "parameters", "sweep", "search", "uncertain", "output"};
    return tables;
}

// The options sweep and uncertain are named like their tables and carry the key inside their
// value, before the equals sign, so they are answered first. An empty result means that no table
// can hold the option.
std::string Input_table_of(std::string_view option) {
    if (option == "sweep") return "sweep";
    if (option == "uncertain") return "uncertain";
    if (const Settings_option* s = Find_settings_option(option)) return s->parameter ? "parameters" : "settings";
    for (const Other_key& k : Other_keys)
        if (option == k.key) return k.table;
    return "";
}

namespace {
// One list for the whole process, filled by Keep_input_notes and searched by Input_note.
std::vector<Input_argument>& Kept_notes() {
    static std::vector<Input_argument> kept;
    return kept;
}
}  // namespace

// Replaces the notes of an earlier call; arguments without a note are not kept.
void Keep_input_notes(const std::vector<Input_argument>& taken) {
    Kept_notes().clear();
    for (const Input_argument& a : taken)
        if (!a.note.empty()) Kept_notes().push_back(a);
}

std::string Input_note(std::string_view option, std::string_view value) {
    // These options can be given several times, each with its own note, so the value has to match
    // as well. For the others the name is enough.
    const bool adds = option == "sweep" || option == "vary" || option == "uncertain" || option == "require";
    for (const Input_argument& a : Kept_notes())
        if (a.option == option && (!adds || a.value == value)) return a.note;
    return "";
}

bool Is_toml_number(std::string_view text) {
    // Stricter than Is_decimal_text in some ways: "007", ".5" and "5." are decimals there but not
    // numbers in TOML. It also allows underscores between digits, which the decimal grammar does
    // not. Static, so that the expression is compiled once.
    static const std::regex number(
        "[+-]?(0|[1-9](_?[0-9])*)((\\.[0-9](_?[0-9])*)?([eE][+-]?[0-9](_?[0-9])*)?)");
    return std::regex_match(text.begin(), text.end(), number);
}

Expected<std::vector<Input_argument>> Read_input_text(std::string_view text, const std::string& name,
                                                      const Input_reader& reader) {
    return File_reader(text, name, reader).Read();
}

// Reads the whole file into memory and hands it to Read_input_text under its path, which then
// opens each message about a place in the file. Every way out after a successful open closes the
// descriptor.
Expected<std::vector<Input_argument>> Read_input_file(const std::string& path, const Input_reader& reader) {
    const std::string shown = Shown_argument(path);
    auto refused = [&shown](const std::string& why) { return Usage_failure("cannot read the input file " + shown + ": " + why); };
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return refused(System_error_text(errno));
    struct stat st;
    // A folder would read as a file of no options.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        return refused("it is a directory");
    }
    // A device that never ends (/dev/zero) would take the memory: no input
    // file of options comes near the bound.
    std::string text;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        // A read interrupted by a signal is tried again; it is no error of the file.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, because close may change errno.
            const int err = errno;
            close(fd);
            return refused(System_error_text(err));
        }
        if (n == 0) break;
        // Tested before the append, so the text never grows past the limit; a file of exactly the
        // limit is accepted.
        if (text.size() + static_cast<std::size_t>(n) > Input_file_limit) {
            close(fd);
            return refused("it is larger than " + std::to_string(Input_file_limit >> 20) + " MiB");
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return Read_input_text(text, path, reader);
}

// Writes arguments back as a file that Read_input_file can take. It first drops the options
// overridden later, then goes through the tables in their fixed order and builds each body apart,
// so that a heading is written only when something stands under it.
std::string Input_file_text(const std::vector<Input_argument>& arguments, std::string_view program) {
    // The last of a repeated option wins, but for those that add. The
    // objectives given are the two of a front, in the same direction or not
    // (an objective of the file that the command line replaces is gone
    // already).
    auto adds = [](const std::string& option) {
        return option == "sweep" || option == "vary" || option == "require" || option == "uncertain" ||
               option == "maximize" || option == "minimize";
    };
    // Points into arguments, without copies, and keeps their order.
    std::vector<const Input_argument*> kept;
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        const Input_argument& a = arguments[k];
        // An option that no table holds cannot be written to the file and is left out.
        if (Input_table_of(a.option).empty()) continue;
        bool later = false;
        // With jobs given as 2 and then as 4, the first finds a later one and is dropped. For
        // options that add, the loop does not run and each one is kept.
        for (std::size_t j = k + 1; j < arguments.size() && !adds(a.option); ++j)
            later = later || arguments[j].option == a.option;
        if (!later) kept.push_back(&a);
    }
    // The keys of a table in the order written: the objectives in the order
    // given, the first being a front's first (the file is read in its order).
    auto keys_of = [&kept](const std::string& table) {
        std::vector<const Other_key*> keys;
        for (const Other_key& k : Other_keys)
            if (table == k.table) keys.push_back(&k);
        auto given_at = [&kept](std::string_view option) {
            for (std::size_t i = 0; i < kept.size(); ++i)
                if (kept[i]->option == option) return i;
            // One past the end stands for "not given", so it compares as later than any given
            // option.
            return kept.size();
        };
        auto key = [&keys](std::string_view name) {
            return std::find_if(keys.begin(), keys.end(), [name](const Other_key* k) { return k->key == name; });
        };
        // Other_keys lists maximize first, so the two rows change places when the minimum was
        // given first. If only minimize is given they are swapped too, which changes nothing, as a
        // key without a value is not written.
        if (table == "search" && given_at("minimize") < given_at("maximize")) std::iter_swap(key("maximize"), key("minimize"));
        return keys;
    };
    auto value_text = [](const Input_argument& a, bool number) {
        if (a.flag) return std::string("true");
        // A text TOML would not take as a number, such as ".5", is written as a string, which
        // Read_key accepts in place of a number.
        return number && Is_toml_number(a.value) ? a.value : Quoted(a.value);
    };
    auto with_note = [](const std::string& value, const std::string& note) {
        // The inline form that Read_table takes apart again.
        return note.empty() ? value : "{ value = " + value + ", note = " + Quoted(note) + " }";
    };
    std::string out = "# The input file of " + std::string(program) + ": " + std::string(program) +
                      " --input FILE runs it;\n# options given with it override its values.\n";
    for (const std::string& table : Input_tables()) {
        std::string body;
        if (table == "sweep") {
            for (const Input_argument* a : kept) {
                if (a->option != "sweep") continue;
                // Split at the first equals sign, so the values may hold others. "k=1,2" is
                // written as k = "1,2" and reads back as the same argument, whether it was first
                // typed as a list or as a string.
                const std::size_t eq = a->value.find('=');
                body += a->value.substr(0, eq) + " = " + with_note(Quoted(a->value.substr(eq + 1)), a->note) + "\n";
            }
        } else if (table == "search" || table == "output" || table == "uncertain") {
            // The distributions come first, and then the table's own options from the loop below.
            for (const Input_argument* a : kept) {
                if (table != "uncertain" || a->option != "uncertain") continue;
                const std::size_t eq = a->value.find('=');
                body += a->value.substr(0, eq) + " = " + with_note(Quoted(a->value.substr(eq + 1)), a->note) + "\n";
            }
            for (const Other_key* key : keys_of(table)) {
                const Other_key& k = *key;
                std::vector<const Input_argument*> given;
                for (const Input_argument* a : kept)
                    if (a->option == k.key) given.push_back(a);
                if (given.empty()) continue;
                std::string value;
                const bool objective = k.key == std::string_view("maximize") || k.key == std::string_view("minimize");
                // A single objective is written as a plain string and two as a list. Other
                // repeated options are lists even when they hold one element.
                if (k.repeated && !(objective && given.size() == 1)) {
                    value = "[";
                    for (std::size_t j = 0; j < given.size(); ++j) value += (j ? ", " : "") + Quoted(given[j]->value);
                    value += "]";
                } else if (objective) {
                    value = Quoted(given[0]->value);
                } else {
                    value = value_text(*given[0], k.kind == Kind::Number);
                }
                // One key has room for one note, so the first argument's note stands for all of
                // them.
                body += std::string(k.key) + " = " + with_note(value, given[0]->note) + "\n";
            }
        } else if (table == "settings" || table == "parameters") {
            // Written in the order of the option list, not in the order given.
            for (const Settings_option& s : Settings_options()) {
                if ((s.parameter != nullptr) != (table == "parameters")) continue;
                const Input_argument* given = nullptr;
                for (const Input_argument* a : kept)
                    if (a->option == s.name) given = a;
                const std::string unit(s.unit);
                const std::string comment = unit.empty() ? "" : "  # " + unit;
                if (given) {
                    // The unit follows as a TOML comment, so it has no effect when the file is
                    // read.
                    body += std::string(s.name) + " = " + with_note(value_text(*given, s.word == nullptr), given->note) +
                            comment + "\n";
                } else if (s.parameter) {
                    // A parameter that was not given appears commented out with its default, to
                    // show what can be changed. A setting that was not given is left out
                    // altogether.
                    body += "# " + std::string(s.name) + " = " + s.parameter->default_text + "  # " +
                            (unit.empty() ? "" : unit + ", ") + "the default\n";
                }
            }
        }
        if (!body.empty()) out += "\n[" + table + "]\n" + body;
    }
    return out;
}

// Builds the rows that both listings share, from the same two lists the reader and the writer use,
// so a key added to either list shows up in the listings too.
std::vector<Input_key_row> Input_key_rows() {
    std::vector<Input_key_row> rows;
    // Help texts can run over several lines, but a row of the listings must stay on one.
    auto one_line = [](std::string_view text) {
        std::string s(text);
        std::replace(s.begin(), s.end(), '\n', ' ');
        return s;
    };
    // Two passes over the one list put all settings before all parameters.
    for (const bool parameters : {false, true}) {
        for (const Settings_option& o : Settings_options()) {
            if ((o.parameter != nullptr) != parameters) continue;
            Input_key_row r{parameters ? "parameters" : "settings", std::string(o.name), "", std::string(o.unit), ""};
            if (o.word) {
                r.takes = "\"" + std::string(o.words[0]) + "\" or \"" + std::string(o.words[1]) + "\"";
                r.what = one_line(o.help);
            } else if (o.number) {
                r.takes = "whole number " + std::to_string(o.min) + ".." + std::to_string(o.max);
                r.what = std::string(o.quantity);
            } else {
                r.takes = Range_text(o.parameter->range);
                r.what = std::string(o.quantity) + " (default " + o.parameter->default_text + ")";
            }
            rows.push_back(std::move(r));
        }
    }
    // NAME stands for any key of two other tables, so [sweep] gets one row in place of a copy of
    // both.
    rows.push_back({"sweep", "NAME", "list, or \"A:B:STEP\"", "",
                    "the values of NAME, a key of [settings] or [parameters], swept (--sweep NAME=VALUES), the first key varying slowest"});
    // The first three tables have no rows in Other_keys and add nothing here.
    for (const std::string& table : Input_tables()) {
        if (table == "uncertain")
            rows.push_back({"uncertain", "NAME", "string \"DIST\"", "",
                            "the distribution of NAME, a key of [parameters] (--uncertain NAME=DIST)"});
        for (const Other_key& k : Other_keys)
            if (table == k.table) rows.push_back({k.table, k.key, k.takes, "", k.what});
    }
    return rows;
}

std::string Input_keys_markdown() {
    std::string out = "| table | key | takes | unit | what |\n|---|---|---|---|---|\n";
    for (const Input_key_row& r : Input_key_rows())
        out += "| [" + r.table + "] | `" + r.key + "` | " + r.takes + " | " + r.unit + " | " + r.what + " |\n";
    return out;
}

std::string Input_keys_roff() {
    // Grouped by table, and the values' kinds in short, to fit the page.
    std::string out = ".TS\nl l l.\nKey\tUnit\tTakes\n";
    // A bare hyphen in roff may be set as a typographic hyphen; escaped, it prints as the minus
    // that has to be typed.
    auto roff = [](const std::string& text) {
        std::string s;
        for (char c : text) s += c == '-' ? std::string("\\-") : std::string(1, c);
        return s;
    };
    auto brief = [](const Input_key_row& r) {
        // "whole number " has 13 characters, so "whole number 1..8" becomes "1..8". A plain "whole
        // number" lacks the final blank and stays as it is.
        if (r.takes.rfind("whole number ", 0) == 0) return r.takes.substr(13);
        // These comparisons need the exact wording of the takes text; any other wording is printed
        // in full.
        if (r.takes == "a decimal number above 0") return std::string("> 0");
        if (r.takes == "a decimal number above 0 and at most 1") return std::string("> 0, <= 1");
        if (r.takes == "a decimal number of at least 1") return std::string(">= 1");
        return r.takes;
    };
    std::string table;
    for (const Input_key_row& r : Input_key_rows()) {
        // The heading is written when the table changes, which relies on the rows of one table
        // standing together, as Input_key_rows gives them.
        if (r.table != table) out += "[" + r.table + "]\n";
        table = r.table;
        out += roff("  " + r.key) + "\t" + roff(r.unit) + "\t" + roff(brief(r)) + "\n";
    }
    return out + ".TE\n";
}

}  // namespace zantroc
