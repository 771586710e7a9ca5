// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/segments.h"

#include <algorithm>
#include <chrono>

#include "io/console_writer.h"
#include "model/errors.h"
#include "model/fp_env.h"
#include "model/xprec.h"
#include "scan/best_point_search.h"
#include "scan/report.h"
#include "scan/window_edges.h"

namespace zantroc {

// Segment_reducer::Take counts a pair in `pairs` and in exactly one of the other three, so `pairs`
// is their sum; adding whole sets of counts keeps that true.
Pair_counts& Pair_counts::operator+=(const Pair_counts& o) {
    pairs += o.pairs, admitted += o.admitted, over_limit += o.over_limit, not_solved += o.not_solved;
    return *this;
}

Segment_reducer::Segment_reducer(const Scan_grid& grid, std::uint64_t start, std::uint64_t first, std::uint64_t count)
    : grid_(grid), start_(start) {
    s_.first = first;
    s_.count = count;
}

// Outcomes must come in stream order, because a record is made only when the gain beats all
// earlier ones of the segment. From a best below 2, the gains 2, 1, 3 give records for the first
// and third pairs. They are candidates: Combination_merge drops those that an earlier segment has
// already beaten.
void Segment_reducer::Take(Point_outcome&& o) {
    if (Complete()) return;
    // Each pair meets the flags as the scan leaves them: clear (a fault
    // raises its error and clears them).
    Fp_clear();
    // As the scan's in-order step takes a pair: its error, the limit test,
    // the gain and the improvement line; the solver's failure lines are
    // texts alone.
    try {
        if (o.error) std::rethrow_exception(o.error);
        const Operating_point& p = o.result.point;
        if (!p.Solved) {
            ++s_.counts.not_solved;
        } else if (!grid_.Straight_pipes() && First_broken_limit(p, grid_.model) != Broken_limit::None) {
            ++s_.counts.over_limit;
        } else {
            const double Q = Store(static_cast<ext>(p.Pfusion) / static_cast<ext>(p.Pinput));
            if (Q > best_Q_) {
                best_Q_ = Q;
                Segment_record r;
                r.index = Next();
                r.Q = Q;
                r.point = p;
                // Copied before this pair is counted, so that a merge which ends at this record's
                // line reports just the pairs ahead of it.
                r.before = s_.counts;
                const Scan_pair pair = grid_.Pair(Next() - start_);
                Best_solution best{Q, pair.nD, pair.E_inj, p};
                Null_sink nowhere;
                Text_writer out(nowhere);
                // The text is thrown away; what matters is whether writing it fails. The failure
                // stays with the record instead of ending the segment, since the line is not
                // written at all if an earlier segment holds a better point.
                try {
                    Write_improvement_line(out, best);
                    out.Close();
                } catch (...) {
                    r.line_error = std::current_exception();
                }
                s_.records.push_back(std::move(r));
            }
            ++s_.counts.admitted;
        }
        ++s_.counts.pairs;
    } catch (...) {
        // The failing pair is neither counted nor added to taken_, so the counts cover the pairs
        // before it.
        s_.error = std::current_exception();
        return;
    }
    ++taken_;
}

// Summaries must be added in stream order: a tie keeps the earlier point, and the first error ends
// the combination. With a best gain of 2.0 so far, records of 1.5, 2.0 and 2.4 change it once, to
// 2.4, and a line error on the first two is ignored.
void Combination_merge::Add(const Segment_summary& s) {
    if (Ended()) return;
    // The pairs' values are checked as they are formed, from clear flags.
    Fp_clear();
    for (const Segment_record& r : s.records) {
        if (!(r.Q > best_.Q)) continue;
        if (r.line_error) {
            // Only the pairs before the failed line count, so the segment's full counts are not
            // added.
            counts_ += r.before;
            error_ = r.line_error;
            return;
        }
        const Scan_pair pair = grid_.Pair(r.index - start_);
        best_ = Best_solution{r.Q, pair.nD, pair.E_inj, r.point};
        best_pair_ = pair;
    }
    counts_ += s.counts;
    // Comes after the records because the reducer stops at its error: all the records belong to
    // earlier pairs.
    if (s.error) error_ = s.error;
}

// Writes the final report to nowhere so that an error in writing it becomes the combination's
// outcome. Only a Run_error is turned into a result; any other exception goes on to the caller.
Combination_result Combination_merge::Finish() const {
    Combination_result result;
    result.pairs = counts_.pairs;
    result.admitted = counts_.admitted;
    result.over_limit = counts_.over_limit;
    result.not_solved = counts_.not_solved;
    Null_sink nowhere;
    Text_writer out(nowhere);
    try {
        if (error_) std::rethrow_exception(error_);
        Fp_clear();
        Write_final_report(out, best_, grid_.Rp, grid_.model);
        out.Close();
    } catch (const Run_error& e) {
        out.Close();
        result.outcome = Combination_outcome::Error;
        result.error = e.what();
        return result;
    }
    if (best_.Q > 0.0) {
        result.outcome = Combination_outcome::Solution;
        result.best = best_;
        result.sizing = Size_plant(best_, grid_.Rp, grid_.model);
        result.pair = best_pair_;
        result.edges = Edges_of(grid_, best_pair_);
    }
    return result;
}

// Wakes the taker only for the segment it awaits; others are kept under their first point until
// asked for.
void Segment_inbox::Put(Segment_summary&& s) {
    const std::lock_guard<std::mutex> lock(m_);
    if (stopped_) return;
    const std::uint64_t first = s.first;
    waiting_.insert_or_assign(first, std::move(s));
    if (first == awaited_) in_cv_.notify_one();
}

// There is one awaited_, so only one thread may take at a time. After Stop the summary returned is
// a default one, and the caller must ask Stopped() to know.
Segment_summary Segment_inbox::Take(std::uint64_t first) {
    std::unique_lock<std::mutex> lock(m_);
    awaited_ = first;
    in_cv_.wait(lock, [&] { return stopped_ || waiting_.count(first) > 0; });
    awaited_ = UINT64_MAX;
    if (stopped_) return {};
    auto it = waiting_.find(first);
    Segment_summary s = std::move(it->second);
    waiting_.erase(it);
    return s;
}

void Segment_inbox::Merged(std::uint64_t first) {
    const std::lock_guard<std::mutex> lock(m_);
    first_pending_ = first;
    room_cv_.notify_all();
}

std::uint64_t Segment_inbox::First_pending() const {
    const std::lock_guard<std::mutex> lock(m_);
    return first_pending_;
}

// With the first pending point at 100 and a window of 50, an end of 150 passes and 151 waits until
// Merged moves the first pending point to 101.
bool Segment_inbox::Wait_for_room(std::uint64_t end, std::uint64_t window) const {
    std::unique_lock<std::mutex> lock(m_);
    room_cv_.wait(lock, [&] { return stopped_ || end <= first_pending_ + window; });
    return !stopped_;
}

void Segment_inbox::Stop() {
    const std::lock_guard<std::mutex> lock(m_);
    stopped_ = true;
    waiting_.clear();
    in_cv_.notify_all();
    room_cv_.notify_all();
}

bool Segment_inbox::Stopped() const {
    const std::lock_guard<std::mutex> lock(m_);
    return stopped_;
}

namespace {

// A thread hands its outcomes over once it has this many, once the first of
// them has waited this long, and before it waits for points.
constexpr std::size_t Outcomes_at_once = 32;
// The time is looked at only when a further outcome is kept; no timer runs.
constexpr auto Outcomes_wait = std::chrono::microseconds(500);

}  // namespace

// A count of 0 jobs means the available cores, and in_hand is per thread: 16 with 4 threads keeps
// 64 points in hand. in_hand_ and team_ are formed from jobs_, which must be declared before them.
// The threads start last, as they use the other members at once.
Segment_solver::Segment_solver(const Sweep_points& points, unsigned jobs, const Batch_solver& solver,
                               std::uint64_t in_hand)
    : points_(points), jobs_(jobs ? jobs : Available_cores()), solver_(solver),
      in_hand_(std::max<std::uint64_t>(in_hand, 1) * jobs_), team_(solver.New_team(jobs_)) {
    for (unsigned t = 0; t < jobs_; ++t) threads_.emplace_back([this] { Work(); });
}

// The threads leave only when the queue is empty, so points already given are worked through
// before the joins return.
Segment_solver::~Segment_solver() {
    No_more();
    for (std::thread& t : threads_) t.join();
}

void Segment_solver::Work() {
    // The floating-point environment belongs to a thread, so each one sets its own.
    Fp_init();
    std::vector<std::pair<std::uint64_t, Point_outcome>> outcomes;
    std::chrono::steady_clock::time_point oldest{};
    const auto hand_over = [&] {
        if (outcomes.empty()) return;
        const std::lock_guard<std::mutex> lock(m_);
        Deliver(outcomes);
    };
    const auto keep = [&](std::uint64_t tag, Point_outcome&& o) {
        const auto now = std::chrono::steady_clock::now();
        if (outcomes.empty()) oldest = now;
        outcomes.emplace_back(tag, std::move(o));
        if (outcomes.size() >= Outcomes_at_once || now - oldest >= Outcomes_wait) hand_over();
    };
    solver_.Solve_in_team(
        [&](Point_request& r, std::uint64_t& tag, bool wait) {
            for (;;) {
                // Held outcomes still count in solving_. Sleeping on them could keep back a
                // segment's last point and stop Wait_news from ever seeing the work finished. It
                // must come before the lock below, since hand_over takes the same mutex.
                if (wait) hand_over();
                {
                    std::unique_lock<std::mutex> lock(m_);
                    if (wait) work_cv_.wait(lock, [&] { return !todo_.empty() || no_more_; });
                    if (todo_.empty()) return false;
                    tag = todo_.front();
                    todo_.pop_front();
                    ++solving_;
                    if (todo_.size() + solving_ < in_hand_ && !asking_ && !no_more_) news_cv_.notify_one();
                }
                // A point after its combination's first error is not solved.
                if (!points_.Ended(tag)) break;
                // An empty outcome takes the skipped point's place, so that solving_ and its
                // segment's received count still come out right.
                keep(tag, Point_outcome{});
            }
            points_.Request(tag, r);
            return true;
        },
        [&](std::uint64_t tag, Point_outcome&& o) {
            // Marked before the outcome is delivered, so other threads stop starting later points
            // of the combination at once.
            if (o.error) points_.End_at(tag);
            keep(tag, std::move(o));
        },
        team_.get());
    hand_over();
}

// The caller holds m_. Outcomes come in any order: in a segment from 10, points 12 and 11 are set
// aside, and when 10 arrives it is taken and then 11 and 12 after it.
void Segment_solver::Deliver(std::vector<std::pair<std::uint64_t, Point_outcome>>& outcomes) {
    bool news = false;
    for (auto& [tag, o] : outcomes) {
        // The last segment that starts at or before the point: with segments from 0 and 32, point
        // 40 belongs to 32. This needs segments that do not overlap and stay open until their last
        // outcome.
        const auto it = std::prev(open_.upper_bound(tag));
        const std::uint64_t first = it->first;
        Open_segment& s = it->second;
        Segment_reducer& r = s.reducer;
        if (!s.reported) {
            if (tag == r.Next()) {
                r.Take(std::move(o));
                while (!r.Complete() && !s.in.empty() && s.in[r.Next() - first]) {
                    const std::uint64_t k = r.Next() - first;
                    s.in[k] = 0;
                    r.Take(std::move(s.early[k]));
                }
                if (r.Complete()) {
                    // The points of the combination after its error need not be solved.
                    if (r.Stopped()) points_.End_at(r.Next());
                    ready_.push_back(std::move(r).Summary());
                    s.reported = true;
                    s.early = {};
                    s.in = {};
                    news = true;
                }
            } else {
                if (s.in.empty()) {
                    s.early.resize(static_cast<std::size_t>(s.count));
                    s.in.assign(static_cast<std::size_t>(s.count), 0);
                }
                s.early[tag - first] = std::move(o);
                s.in[tag - first] = 1;
            }
        }
        // A segment reported early because of an error stays open, as outcomes of its later points
        // still arrive and must find it.
        --solving_;
        // Every outcome of the segment is in, so it has been reduced.
        if (++s.received == s.count) open_.erase(it);
    }
    outcomes.clear();
    const bool low = !asking_ && !no_more_ && todo_.size() + solving_ < in_hand_;
    const bool finished = no_more_ && todo_.empty() && solving_ == 0;
    if (news || low || finished) news_cv_.notify_one();
}

// Taking and leaving the lock waits for a thread that is inside Deliver before the points are
// released.
void Segment_solver::Let_go_before(std::uint64_t first) {
    { const std::lock_guard<std::mutex> lock(m_); }
    points_.Release_before(first);
}

void Segment_solver::Give(const std::vector<Point_range>& ranges) {
    // Cut at the combinations' bounds, reading the study's points before
    // taking the lock that the threads share.
    struct Cut {
        std::uint64_t first, count, start;
        const Scan_grid* grid;
    };
    std::vector<Cut> cuts;
    for (Point_range range : ranges)
        while (range.count > 0) {
            const std::size_t k = points_.Combination_of(range.first);
            const std::uint64_t start = points_.Start(k);
            const Run_points& run = points_.Run(k);
            // With combinations of 100 points, a range of 30 from 90 is cut into 10 points from 90
            // and 20 from 100, so a reducer meets one grid only.
            const std::uint64_t n = std::min(range.count, start + run.Count() - range.first);
            cuts.push_back({range.first, n, start, &run.Grid()});
            range.first += n;
            range.count -= n;
        }
    const std::lock_guard<std::mutex> lock(m_);
    for (const Cut& c : cuts) {
        // Opened under the same lock that queues its points, so no outcome can arrive without its
        // segment. A point must not be given twice, as segments are keyed by their first point.
        open_.emplace(c.first, Open_segment(Segment_reducer(*c.grid, c.start, c.first, c.count), c.count));
        for (std::uint64_t i = c.first; i < c.first + c.count; ++i) todo_.push_back(i);
    }
    asking_ = false;
    work_cv_.notify_all();
    news_cv_.notify_one();
}

void Segment_solver::No_more() {
    const std::lock_guard<std::mutex> lock(m_);
    no_more_ = true;
    asking_ = false;
    work_cv_.notify_all();
    news_cv_.notify_one();
}

Segment_solver::News Segment_solver::Wait_news() {
    std::unique_lock<std::mutex> lock(m_);
    const auto wants = [&] { return !asking_ && !no_more_ && todo_.size() + solving_ < in_hand_; };
    const auto finished = [&] { return no_more_ && todo_.empty() && solving_ == 0 && ready_.empty(); };
    news_cv_.wait(lock, [&] { return !ready_.empty() || wants() || finished(); });
    News n;
    // Worked out before the swap empties ready_: the call that returns the last summaries says not
    // finished, and the next one says finished.
    n.finished = finished();
    n.summaries.swap(ready_);
    if (wants()) {
        // With 64 in hand, 40 queued and 10 being solved, 14 are wanted. asking_ then holds back
        // further requests until Give or No_more answers this one.
        n.wanted = in_hand_ - (todo_.size() + solving_);
        asking_ = true;
    }
    return n;
}

// An eighth of an even share, rounded up: with 4 processes and at most 20, 1000 points left give
// 32, cut to 20, and 100 left give 4. With none left it still gives 1, so the caller must test for
// that itself.
std::uint64_t Range_size(std::uint64_t left, unsigned processes, std::uint64_t most) {
    const std::uint64_t share = 8 * static_cast<std::uint64_t>(std::max(processes, 1u));
    return std::clamp<std::uint64_t>((left + share - 1) / share, 1, std::max<std::uint64_t>(most, 1));
}

}  // namespace zantroc
