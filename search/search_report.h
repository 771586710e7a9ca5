// SPDX-License-Identifier: GPL-3.0-or-later
// What zantroc-optimize says of a search besides its optimum: the Search:
// line (how many points, whether every one, the local maxima met), the
// lines of a domain where no point counts (the admitted point that came
// closest to the requirements), and the note of a best plant that still
// loses power.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "search/lattice_search.h"
#include "search/optimize_problem.h"

namespace zantroc {

// How close a point that does not count came: admitted (the Calculation
// found a solution), the requirements it misses, and the sum of the misses,
// each relative to the magnitude of its bound (or in the quantity's unit
// for a bound of 0).
Lattice_miss Miss(const Optimize_problem& problem, const Optimize_domain& domain, const Lattice_point& p,
                  const Combination_result& result);

// What the points evaluated so far showed, offered in any order (ties go to
// the first in the lattice's order): the best point that counts, with its
// Calculation's result, and the admitted point that came closest to the
// requirements among those that do not count.
class Search_findings {
public:
    void Offer(const Optimize_problem& problem, const Optimize_domain& domain, const Lattice_point& p,
               const Lattice_score& score, const Combination_result& result);

    bool Any_best() const { return best_.has_value(); }
    const Lattice_point& Best() const { return *best_; }
    const Lattice_score& Best_score() const { return best_score_; }
    const Combination_result& Best_result() const { return best_result_; }

    bool Any_closest() const { return closest_.has_value(); }
    const Lattice_point& Closest() const { return *closest_; }
    const Combination_result& Closest_result() const { return closest_result_; }

private:
    std::optional<Lattice_point> best_, closest_;
    Lattice_score best_score_;
    Lattice_miss miss_;
    Combination_result best_result_, closest_result_;
};


// A report quantity's value as a person reads it: W as MW, W/m^2 as
// MW/m^2, others in their own unit ("Pe_plant = -140.2 MW").
std::string Quantity_text(std::string_view name, double value);
// The value alone: "-140.2 MW".
std::string Value_text(std::string_view name, double value);

// The best so far, for a progress line: "best Q 1.8281 at rp-dm=39 he3=0
// nd=17 einj=49"; "" while no point counts.
std::string Best_so_far(const Optimize_problem& problem, const Search_findings& findings);

// A requirement's bound at a point: its own, or for a limit of the whole
// reactor the point's value of that parameter.
double Requirement_bound(const Optimize_problem& problem, const Optimize_domain& domain, const Lattice_point& p,
                         const Requirement& q);

// The Search: line, without its line end.
std::string Search_line(const Optimize_problem& problem, const Optimize_domain& domain,
                        const Lattice_search_result& found);

// The lines of a search where no point counts: "No point meets the
// requirements" and the closest admitted point, or "No admitted point in
// the domain" when none was admitted.
std::vector<std::string> No_point_lines(const Optimize_problem& problem, const Optimize_domain& domain,
                                        const Search_findings& findings);

// The error of a search of which every point evaluated ended in one, with
// the first of them: "every point evaluated ended in an error; the first,
// at POINT: TEXT."
std::string Every_point_error(const Optimize_problem& problem, const Optimize_domain& domain, const Lattice_point& first,
                              const std::string& text);

// The note for standard error when the optimum's plant still loses power
// under an objective that is the plant's power: "no plant of the domain
// pays: the best Pe_plant is -6 MW".
std::optional<std::string> Loss_note(const Optimize_problem& problem, const Combination_result& optimum);

// The note for standard error when other points evaluated share the
// optimum's value (found.ties > 1): which of them is given, and how to
// choose among them.
std::optional<std::string> Ties_note(const Optimize_problem& problem, const Lattice_search_result& found);

// What the first round of a search measured: the pace that gives the whole
// search's length.
struct Round_pace {
    std::uint64_t points = 0;         // evaluated in it
    double seconds = 0;               // the time it took
    std::optional<double> csv_bytes;  // the CSV's rows of them, with --csv
};
// A search longer than this, or a CSV larger, is told before it goes on.
inline constexpr double Long_search_seconds = 3600;
inline constexpr double Large_csv_bytes = 4e9;

// The note for standard error when evaluating every one of the `size`
// points of a domain at the first round's pace would take more than
// Long_search_seconds or write more than Large_csv_bytes of CSV; none
// otherwise. A search that evaluates every point (`every_point`) is said
// to, any other to evaluate up to every one: how many it needs depends on
// the landscape (where the points that count lie), which no round shows
// beforehand. "the domain holds 4398046511104 points: at the first round's
// pace (131072 points in 1.6 s) every one would take about 1.7 years and
// write about 410 TB of CSV ... (SIGINT or SIGTERM ends it and replaces no
// file)", the last words `how_to_stop`: how the caller's user ends it.
std::optional<std::string> Long_search_note(std::uint64_t size, bool every_point, const Round_pace& pace,
                                            std::string_view how_to_stop);
// How a program's user ends a search.
inline constexpr std::string_view Signals_end_search = "SIGINT or SIGTERM ends it and replaces no file";

// The note for standard error when a study's `pairs` pairs still to solve
// would take more than Long_search_seconds at the pace of the first ones
// (`pace.points` pairs in `pace.seconds`); none otherwise: "the study has
// 1002700800 pairs to solve: at the pace of the first 131072 (in 1.0 s)
// they would take about 2.1 hours (...)", the last words `how_to_stop`.
std::optional<std::string> Long_study_note(std::uint64_t pairs, const Round_pace& pace, std::string_view how_to_stop);
// How zantroc-sweep's user ends a study and takes it up again.
inline constexpr std::string_view Signals_end_study =
    "SIGINT or SIGTERM ends it; --resume keeps the complete rows of a --csv FILE";

// Watches a search's rounds for its first: once that has measured the pace,
// the note of a domain of `size` points whose every point would take hours
// or write gigabytes (Long_search_note), so that a user may stop a search
// that may evaluate them all (or as many as its landscape asks).
class Long_search_watch {
public:
    Long_search_watch(std::uint64_t size, bool every_point, std::string_view how_to_stop)
        : size_(size), every_point_(every_point), how_to_stop_(how_to_stop) {}
    // At a round's start, with the bytes the CSV holds (none without one).
    void Begin(std::optional<std::uint64_t> csv_bytes);
    // At its end, with the round's points and the CSV's bytes: the note after
    // the first round, when its pace makes one; none after the others.
    std::optional<std::string> End(std::uint64_t points, std::optional<std::uint64_t> csv_bytes);

private:
    std::uint64_t size_;
    bool every_point_;
    std::string how_to_stop_;
    bool measured_ = false;
    std::chrono::steady_clock::time_point start_{};
    std::uint64_t csv_start_ = 0;
};

// The note of a domain that holds the straight pipes with a scaling given
// (fixed or varied): the straight pipes' model uses none.
std::optional<std::string> Search_scaling_note(const Optimize_problem& problem);

}  // namespace zantroc
