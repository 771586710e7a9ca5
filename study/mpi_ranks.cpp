// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/mpi_ranks.h"

#include <mpi.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <thread>
#include <utility>
#include <vector>

#include "io/output_file.h"
#include "model/fp_env.h"
#include "study/core_advice.h"
#include "study/mpi_ranks_launcher.h"
#include "study/mpi_ranks_wire.h"

namespace zantroc {

namespace {

int Rank_of_this_process = 0;
const char* Program_of_this_process = "";

constexpr int Tag_ask = 1;   // rank -> 0: how many more points it wants, then summaries
constexpr int Tag_work = 2;  // 0 -> rank: the first point pending, ranges to solve; none: no more
constexpr int Tag_done = 3;  // rank -> 0: its last summary has been sent
constexpr int Tag_share = 4;  // 0 -> rank: a number every rank is told
constexpr int Tag_farm_ask = 5;   // rank -> 0: how many more Calculations it wants, then results
constexpr int Tag_farm_lend = 6;  // 0 -> rank: Calculations lent; none: no more
constexpr int Tag_farm_threads = 7;  // rank -> 0, first: its threads

// The Calculations a rank keeps in hand (lent to it and not yet sent back),
// per thread: enough to fill a thread's lanes and to hide the ask for more
// on its way, few enough that a round's points are not stuck in one rank's
// queue while others are idle (on the search's points, five ranks of one
// thread took 1.4 times as long with 2 as with 8, 16 were faster than 8 when
// every point is evaluated, 32 slower on the search's small rounds). Lent at
// most a few at a time, to each asking rank in turn, so that a small round
// is shared among the ranks rather than taken by the first.
constexpr std::uint64_t Lent_per_thread = 16;
constexpr std::uint64_t Lent_at_once = 4;
// The longest pause between looks for the farm's messages: a search's
// rounds wait on each result, and results up to a millisecond late cost
// about 2 per cent of an evaluation of every point on five ranks of one
// thread; 10,000 looks a second cost a waiting thread next to nothing.
constexpr long Farm_most_pause_ns = 100'000;


// The largest range given at once (256 points a thread: about 0.7 ms of
// points that fail at once, so that rank 0 meets a few thousand messages a
// second), and how far beyond the first point not yet merged rank 0 gives
// points out: two such ranges for every rank, so that the ranks go on while
// rank 0 waits for a slow segment, and a rank holds no more.
std::uint64_t Most_range(unsigned jobs) { return 256 * static_cast<std::uint64_t>(jobs); }
std::uint64_t Window_points(int ranks, unsigned jobs) { return 2 * static_cast<std::uint64_t>(ranks) * Most_range(jobs); }

// The next message from `source` with `tag` (either may be MPI_ANY_*), of
// whatever length, as `count` items of `type`. Open MPI's blocking calls wait
// by polling its transports on the waiting thread, spinning or yielding its
// core over and over (mpi_yield_when_idle), which takes the core from the
// threads that solve. So this probes without waiting, and between probes the
// thread sleeps, each time a little longer while nothing comes (1 us, twice
// as long each time, up to `most_ns`, 1 ms unless told: at most about that
// late for a message after a long wait, while the next one of a busy
// exchange is picked up at once). With `soon`, the pauses start again from 1 us whenever it
// changes: a message is due (an ask was sent, whose answer is awaited). The
// matched probe hands over that very message.
template <typename Item>
int Receive(MPI_Comm comm, int source, int tag, MPI_Datatype type, std::vector<Item>& items, int* tag_out = nullptr,
            const std::atomic<unsigned>* soon = nullptr, long most_ns = 1'000'000L) {
    MPI_Message message;
    MPI_Status status;
    int found = 0;
    MPI_Improbe(source, tag, comm, &found, &message, &status);
    unsigned seen = soon ? soon->load(std::memory_order_relaxed) : 0;
    for (long pause_ns = 1000; !found; pause_ns = std::min(2 * pause_ns, most_ns)) {
        const timespec pause{0, pause_ns};
        nanosleep(&pause, nullptr);
        MPI_Improbe(source, tag, comm, &found, &message, &status);
        if (soon && soon->load(std::memory_order_relaxed) != seen) {
            seen = soon->load(std::memory_order_relaxed);
            pause_ns = 500;
        }
    }
    int count = 0;
    MPI_Get_count(&status, type, &count);
    items.resize(static_cast<std::size_t>(count));
    MPI_Mrecv(items.data(), count, type, &message, MPI_STATUS_IGNORE);
    if (tag_out) *tag_out = status.MPI_TAG;
    return status.MPI_SOURCE;
}

// The CPU time of the calling thread so far.
double Thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void Send(const Wire_writer& message, int rank, int tag, MPI_Comm comm) {
    MPI_Send(message.Bytes().data(), static_cast<int>(message.Size()), MPI_BYTE, rank, tag, comm);
}

// What every rank other than 0 does with the ranges rank 0 gives: solves
// them on `jobs` threads, a thread of its own sending the summaries and the
// asks for more, this one taking the ranges until rank 0 says there are no
// more.
void Serve_ranges(const Mpi_job& job, const Sweep_points& points, unsigned jobs, const Batch_solver& solver) {
    Segment_solver solving(points, jobs, solver);
    std::atomic<unsigned> asks{0};
    std::thread sender([&] {
        Wire_writer message;
        for (;;) {
            Segment_solver::News news = solving.Wait_news();
            if (news.finished) break;
            message.Clear();
            message.Count(news.wanted);
            for (const Segment_summary& s : news.summaries) message.Summary(s);
            Send(message, 0, Tag_ask, MPI_COMM_WORLD);
            if (news.wanted > 0) asks.fetch_add(1, std::memory_order_relaxed);
        }
        MPI_Send(nullptr, 0, MPI_BYTE, 0, Tag_done, MPI_COMM_WORLD);
    });
    // Every point this rank holds, and every one it will be given, is at or
    // after the first pending: the combinations wholly before it are let go.
    std::vector<char> bytes;
    std::vector<Point_range> ranges;
    std::uint64_t let_go = 0;
    for (;;) {
        Receive(MPI_COMM_WORLD, 0, Tag_work, MPI_BYTE, bytes, nullptr, &asks);
        Wire_reader in(bytes.data(), bytes.size());
        std::uint64_t first_pending = 0;
        if (!in.Work(points.Count(), first_pending, ranges) || first_pending < let_go)
            job.Abort("a message from rank 0 could not be read");
        if (ranges.empty()) break;
        let_go = first_pending;
        solving.Let_go_before(first_pending);
        solving.Give(ranges);
    }
    solving.No_more();
    sender.join();
}

// Rank 0's farm lent to the other ranks: one thread takes every message of
// theirs (results into the farm, asks noted), another lends each asking
// rank, in turn, the Calculations the farm has queued.
class Farm_lent_to_ranks : public Farm_lending {
public:
    Farm_lent_to_ranks(const Mpi_job& job, Calculation_farm& farm)
        : job_(job), farm_(farm), wanted_(static_cast<std::size_t>(job.Size()), 0),
          out_(static_cast<std::size_t>(job.Size())) {
        std::vector<std::uint64_t> got;
        for (int k = 1; k < job.Size(); ++k) {
            const int source = Receive(MPI_COMM_WORLD, MPI_ANY_SOURCE, Tag_farm_threads, MPI_UINT64_T, got);
            if (got.size() != 1 || got[0] == 0 || got[0] > 1u << 20)
                job.Abort("a message from rank " + std::to_string(source) + " could not be read");
            threads_ += static_cast<unsigned>(got[0]);
        }
        // Without its threads the other ranks would wait for ever: the job
        // ends instead.
        try {
            receiver_ = std::thread([this] { Receive_all(); });
            lender_ = std::thread([this] { Lend_all(); });
        } catch (const std::exception& e) {
            job.Abort(e.what());
        }
    }
    ~Farm_lent_to_ranks() override {
        {
            const std::lock_guard<std::mutex> lock(m_);
            ending_ = true;
        }
        asked_.notify_all();
        farm_.Stop_lending();
        lender_.join();
        receiver_.join();
    }
    unsigned Threads() const override { return threads_; }

private:
    void Receive_all() {
        std::vector<char> bytes;
        Combination_result r;
        for (int running = job_.Size() - 1; running > 0;) {
            int tag = 0;
            const int source = Receive(MPI_COMM_WORLD, MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_BYTE, bytes, &tag, &lent_, Farm_most_pause_ns);
            if (tag == Tag_done) {
                --running;
                continue;
            }
            Wire_reader in(bytes.data(), bytes.size());
            std::uint64_t wanted = 0, id = 0;
            bool read = tag == Tag_farm_ask && in.Count(wanted);
            const std::lock_guard<std::mutex> lock(m_);
            while (read && !in.At_end()) {
                read = in.Result(id, r);
                // Only what this rank was lent, once.
                if (read) read = out_[static_cast<std::size_t>(source)].erase(id) == 1;
                if (read && !ending_ && !farm_.Lent_done(id, std::move(r))) read = false;
            }
            if (!read) job_.Abort("a message from rank " + std::to_string(source) + " could not be read");
            if (wanted > 0) {
                wanted_[static_cast<std::size_t>(source)] += wanted;
                asked_.notify_one();
            }
        }
    }

    void Lend_all() {
        std::vector<Lent_calculation> lent;
        Wire_writer message;
        const int ranks = job_.Size();
        int next = 1;
        for (;;) {
            int rank = 0;
            std::uint64_t wanted = 0;
            {
                std::unique_lock<std::mutex> lock(m_);
                asked_.wait(lock, [&] {
                    if (ending_) return true;
                    for (int k = 0; k < ranks - 1; ++k) {
                        const int r = 1 + (next - 1 + k) % (ranks - 1);
                        if (wanted_[static_cast<std::size_t>(r)] > 0) {
                            rank = r;
                            return true;
                        }
                    }
                    return false;
                });
                if (ending_) break;
                wanted = wanted_[static_cast<std::size_t>(rank)];
            }
            // Waits for Calculations to lend; the others' asks wait meanwhile,
            // as there is nothing for them either.
            if (!farm_.Lend(static_cast<std::size_t>(std::min(wanted, Lent_at_once)), lent)) break;
            message.Clear();
            message.Count(lent.size());
            for (const Lent_calculation& c : lent) message.Calculation(c);
            {
                const std::lock_guard<std::mutex> lock(m_);
                wanted_[static_cast<std::size_t>(rank)] -= lent.size();
                for (const Lent_calculation& c : lent) out_[static_cast<std::size_t>(rank)].insert(c.id);
            }
            lent_.fetch_add(1, std::memory_order_relaxed);
            Send(message, rank, Tag_farm_lend, MPI_COMM_WORLD);
            next = rank % (ranks - 1) + 1;
        }
        // Each rank is told once that there are no more.
        message.Clear();
        message.Count(0);
        for (int r = 1; r < ranks; ++r) Send(message, r, Tag_farm_lend, MPI_COMM_WORLD);
    }

    const Mpi_job& job_;
    Calculation_farm& farm_;
    std::mutex m_;
    std::condition_variable asked_;  // a rank wants more, or the end
    std::vector<std::uint64_t> wanted_;  // by rank: Calculations asked for and not yet lent
    std::vector<std::set<std::uint64_t>> out_;  // by rank: lent, not yet back
    bool ending_ = false;
    std::atomic<unsigned> lent_{0};  // messages of Calculations sent: results are due
    unsigned threads_ = 0;  // the other ranks
    std::thread receiver_, lender_;
};

// A rank other than 0 with Calculations of rank 0's farm: this thread takes
// what rank 0 lends and queues it on the rank's own farm; another sends each
// result back as it completes, with an ask for as many more as the rank has
// room for.
void Serve_lent(const Mpi_job& job, unsigned jobs,
                const std::function<std::optional<Run_settings>(const Calculation_key&)>& settings_of,
                const Batch_solver& solver) {
    // Rank 0 waits for this rank's threads: a farm that cannot start ends
    // the job.
    std::optional<Calculation_farm> started;
    try {
        started.emplace(jobs, &solver);
    } catch (const std::exception& e) {
        job.Abort(e.what());
    }
    Calculation_farm& farm = *started;
    const std::uint64_t threads = farm.Threads();
    MPI_Send(&threads, 1, MPI_UINT64_T, 0, Tag_farm_threads, MPI_COMM_WORLD);
    const std::uint64_t room = Lent_per_thread * threads;
    std::mutex m;
    std::condition_variable given;
    std::unordered_map<std::uint64_t, std::uint64_t> theirs;  // this farm's number: rank 0's
    std::uint64_t held = 0;    // queued here and not sent back
    std::uint64_t asked = 0;   // asked for and not yet lent
    bool ending = false;
    std::atomic<unsigned> asks{0};
    std::thread sender([&] {
        Wire_writer message;
        std::vector<std::pair<std::uint64_t, Combination_result>> done;
        try {
            for (;;) {
                std::uint64_t wanted = 0;
                {
                    std::unique_lock<std::mutex> lock(m);
                    wanted = ending || held + asked >= room ? 0 : room - held - asked;
                    asked += wanted;
                }
                if (wanted > 0 || !done.empty()) {
                    message.Clear();
                    message.Count(wanted);
                    for (const auto& [id, r] : done) message.Result(id, r);
                    Send(message, 0, Tag_farm_ask, MPI_COMM_WORLD);
                    if (wanted > 0) asks.fetch_add(1, std::memory_order_relaxed);
                }
                done.clear();
                {
                    std::unique_lock<std::mutex> lock(m);
                    given.wait(lock, [&] { return ending || held > 0; });
                    if (held == 0) break;  // ending, and nothing is being solved
                }
                std::uint64_t id = 0;
                Combination_result r;
                // Every result complete now goes in one message.
                if (!farm.Wait_done(id, r)) break;  // nothing left: never so while any is held
                for (bool any = true; any; any = farm.Try_done(id, r)) {
                    const std::lock_guard<std::mutex> lock(m);
                    const auto it = theirs.find(id);
                    if (it == theirs.end()) continue;  // dropped at the end
                    done.emplace_back(it->second, std::move(r));
                    theirs.erase(it);
                    --held;
                }
                const std::lock_guard<std::mutex> lock(m);
                if (ending) done.clear();  // no longer wanted
            }
        } catch (const std::exception& e) {
            job.Abort(e.what());
        }
        MPI_Send(nullptr, 0, MPI_BYTE, 0, Tag_done, MPI_COMM_WORLD);
    });
    std::vector<char> bytes;
    Lent_calculation c;
    for (;;) {
        Receive(MPI_COMM_WORLD, 0, Tag_farm_lend, MPI_BYTE, bytes, nullptr, &asks, Farm_most_pause_ns);
        Wire_reader in(bytes.data(), bytes.size());
        std::uint64_t n = 0;
        if (!in.Count(n)) job.Abort("a message from rank 0 could not be read");
        if (n == 0) break;
        for (std::uint64_t k = 0; k < n; ++k) {
            if (!in.Calculation(c)) job.Abort("a message from rank 0 could not be read");
            std::optional<Run_settings> settings;
            try {
                settings = settings_of(c.key);
            } catch (const std::exception& e) {
                job.Abort(e.what());
            }
            if (!settings) job.Abort("a message from rank 0 could not be read");
            const std::lock_guard<std::mutex> lock(m);
            theirs.emplace(farm.Submit(*settings, c.ahead), c.id);
            ++held;
            if (asked > 0) --asked;
        }
        if (!in.At_end()) job.Abort("a message from rank 0 could not be read");
        given.notify_one();
    }
    {
        // What has not started is dropped; what is being solved ends.
        const std::lock_guard<std::mutex> lock(m);
        ending = true;
        held -= farm.Drop_queued();
    }
    given.notify_one();
    sender.join();
}

}  // namespace

std::unique_ptr<Farm_lending> Mpi_job::Lend_farm(Calculation_farm& farm) const {
    if (size_ <= 1) return nullptr;
    return std::make_unique<Farm_lent_to_ranks>(*this, farm);
}

void Mpi_job::Serve_farm(unsigned jobs,
                         const std::function<std::optional<Run_settings>(const Calculation_key&)>& settings_of,
                         const Batch_solver& solver) const {
    Serve_lent(*this, jobs, settings_of, solver);
}

void Mpi_job::Run(const Sweep_points& points, unsigned jobs, const Batch_solver& solver, Segment_inbox& inbox) const {
    if (jobs == 0) jobs = Available_cores();
    const std::uint64_t count = points.Count();
    const std::uint64_t window = Window_points(size_, jobs);

    std::mutex m;
    std::condition_variable asked;
    std::deque<std::pair<int, std::uint64_t>> asks;  // rank, points it wants

    // Rank 0's own threads take their ranges and hand their summaries over
    // here, without messages.
    Segment_solver own(points, jobs, solver);
    std::thread own_news([&] {
        for (;;) {
            Segment_solver::News news = own.Wait_news();
            for (Segment_summary& s : news.summaries) inbox.Put(std::move(s));
            if (news.finished) return;
            if (news.wanted > 0) {
                std::lock_guard<std::mutex> lock(m);
                asks.emplace_back(0, news.wanted);
                asked.notify_one();
            }
        }
    });
    // Answers the asks in turn: ranges from the next point not given, each
    // as Range_size says, until the rank has what it asked for or enough, as
    // far as the window lets them go (the first range waits for room; the
    // others are given only if there is room now).
    std::uint64_t messages_out = 0, ranges_out = 0, messages_in = 0, summaries_in = 0;
    double giver_cpu = 0;
    std::thread giver([&] {
        std::vector<Point_range> ranges;
        Wire_writer message;
        std::uint64_t next = 0;
        for (;;) {
            std::pair<int, std::uint64_t> ask;
            {
                std::unique_lock<std::mutex> lock(m);
                asked.wait(lock, [&] { return !asks.empty(); });
                ask = asks.front();
                asks.pop_front();
            }
            ranges.clear();
            // No rank takes more than about half its share of what is left
            // at once, however much it asks for: a small round is shared
            // among the ranks, not taken by the first to ask.
            const std::uint64_t enough = std::min<std::uint64_t>(
                ask.second, 4 * Range_size(count - next, static_cast<unsigned>(size_), Most_range(jobs)));
            std::uint64_t given = 0;
            while (next < count && given < enough) {
                const std::uint64_t n = std::min(Range_size(count - next, static_cast<unsigned>(size_), Most_range(jobs)),
                                                 count - next);
                if (ranges.empty() ? !inbox.Wait_for_room(next + n, window)
                                   : next + n > inbox.First_pending() + window)
                    break;
                ranges.push_back({next, n});
                next += n;
                given += n;
            }
            if (ranges.empty()) break;  // every point is given out, or the rows have failed
            if (ask.first == 0) {
                own.Give(ranges);
                continue;
            }
            message.Clear();
            message.Work(inbox.First_pending(), ranges);
            Send(message, ask.first, Tag_work, MPI_COMM_WORLD);
            ++messages_out;
            ranges_out += ranges.size();
        }
        // Each rank is told once that there are no more; the asks still
        // waiting are answered by that.
        own.No_more();
        message.Clear();
        message.Work(inbox.First_pending(), {});
        for (int r = 1; r < size_; ++r) Send(message, r, Tag_work, MPI_COMM_WORLD);
        giver_cpu = Thread_cpu_seconds();
    });

    // This thread takes every message of the ranks: their summaries go into
    // the inbox at once, their asks to the giver.
    std::vector<char> bytes;
    for (int running = size_ - 1; running > 0;) {
        int tag = 0;
        const int source = Receive(MPI_COMM_WORLD, MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_BYTE, bytes, &tag);
        if (tag == Tag_done) {
            --running;
            continue;
        }
        ++messages_in;
        Wire_reader in(bytes.data(), bytes.size());
        std::uint64_t wanted = 0;
        bool read = in.Count(wanted);
        while (read && !in.At_end()) {
            Segment_summary s;
            read = in.Summary(count, s);
            if (read) inbox.Put(std::move(s)), ++summaries_in;
        }
        if (!read) Abort("a message from rank " + std::to_string(source) + " could not be read");
        if (wanted > 0) {
            std::lock_guard<std::mutex> lock(m);
            asks.emplace_back(source, wanted);
            asked.notify_one();
        }
    }
    const double receiver_cpu = Thread_cpu_seconds();
    giver.join();
    own_news.join();
    if (std::getenv("ZANTROC_SWEEP_EXCHANGE"))
        std::fprintf(stderr,
                     "%s: rank 0: took %llu messages (%llu summaries) in %.3f s of CPU, gave %llu messages (%llu "
                     "ranges) in %.3f s\n",
                     Program_of_this_process, static_cast<unsigned long long>(messages_in),
                     static_cast<unsigned long long>(summaries_in), receiver_cpu,
                     static_cast<unsigned long long>(messages_out), static_cast<unsigned long long>(ranges_out),
                     giver_cpu);
}

namespace {

// How many cores the ranks on this node could be given: those of the process
// that started this one (mpirun or its daemon), as binding a rank narrows its
// own set; all online cores when the parent's cannot be read. Under srun the
// allocation Slurm made counts instead (study/core_advice.h).
int Node_cores() {
    cpu_set_t launcher;
    CPU_ZERO(&launcher);
    if (sched_getaffinity(getppid(), sizeof launcher, &launcher) == 0 && CPU_COUNT(&launcher) > 0)
        return CPU_COUNT(&launcher);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

// A failed MPI call (a rank gone, a broken link) ends the job as a failure
// of this rank does, with its temporary files removed, instead of in the MPI
// library's own abort.
void On_mpi_error(MPI_Comm*, int* code, ...) {
    char text[MPI_MAX_ERROR_STRING];
    int length = 0;
    if (MPI_Error_string(*code, text, &length) != MPI_SUCCESS) length = 0;
    Remove_temporaries();
    std::fprintf(stderr, "%s: rank %d: MPI failed: %.*s\n", Program_of_this_process, Rank_of_this_process, length,
                 text);
    std::fflush(stderr);
    MPI_Abort(MPI_COMM_WORLD, 1);
    std::_Exit(1);
}

}  // namespace

Mpi_job::Mpi_job(int& argc, char**& argv, const char* program) {
    Program_of_this_process = program;
    const Launched_as launched = Launched_as_of_this_process();
    if (!launched.by_launcher) {
        // Tasks of srun that nothing joins would each run the whole study.
        if (launched.srun_tasks <= 1) return;
        if (launched.srun_task == 0)
            std::fprintf(stderr,
                         "%s: srun started %d tasks that MPI does not join, each of which would run the whole "
                         "study alone: start them with srun --mpi=pmix\n",
                         program, launched.srun_tasks);
        std::exit(1);
    }
    // Open MPI waits for a message by spinning on its core; here the cores
    // belong to the threads that solve, so unless the user has chosen
    // otherwise a waiting thread gives its core up.
    setenv("OMPI_MCA_mpi_yield_when_idle", "1", 0);
    int provided = 0;
    // On rank 0 one thread receives while another sends; on the others, one
    // thread receives the points while another sends the outcomes.
    MPI_Init_thread(&argc, &argv, MPI_THREAD_MULTIPLE, &provided);
    // MPI's start (PMIx's, under srun) may leave the floating-point flags
    // set on this thread: the units are set again as the program set them.
    Fp_init();
    joined_ = true;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
    MPI_Comm_size(MPI_COMM_WORLD, &size_);
    Rank_of_this_process = rank_;
    MPI_Errhandler on_error;
    MPI_Comm_create_errhandler(&On_mpi_error, &on_error);
    MPI_Comm_set_errhandler(MPI_COMM_WORLD, on_error);
    MPI_Errhandler_free(&on_error);
    if (provided < MPI_THREAD_MULTIPLE) Abort("this MPI library cannot be used from several threads at once");
}

const char* Mpi_job::Version_note() { return ""; }

Mpi_job::~Mpi_job() {
    if (joined_) MPI_Finalize();
}

// Rank 0 sends to each rank in turn, and a rank waits as for any message
// (sleeping between looks): a collective broadcast would have the ranks
// that wait for rank 0 spin on their cores, which rank 0's own
// threads need meanwhile.
long long Mpi_job::Share(long long value) const {
    if (size_ <= 1) return value;
    if (rank_ == 0) {
        for (int r = 1; r < size_; ++r) MPI_Send(&value, 1, MPI_LONG_LONG, r, Tag_share, MPI_COMM_WORLD);
        return value;
    }
    std::vector<long long> got;
    Receive(MPI_COMM_WORLD, 0, Tag_share, MPI_LONG_LONG, got);
    if (got.size() != 1) Abort("a message from rank 0 could not be read");
    return got[0];
}

void Mpi_job::Abort(const std::string& text) const {
    Remove_temporaries();
    std::fprintf(stderr, "%s: rank %d: %s\n", Program_of_this_process, rank_, text.c_str());
    std::fflush(stderr);
    if (joined_) MPI_Abort(MPI_COMM_WORLD, 1);
    std::_Exit(1);
}

void Mpi_job::Advise_on_cores(unsigned jobs) const {
    if (!joined_) return;
    cpu_set_t mine;
    CPU_ZERO(&mine);
    if (sched_getaffinity(0, sizeof mine, &mine) != 0) CPU_SET(0, &mine);
    // The cores that the ranks on this node may use between them.
    MPI_Comm local;
    MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &local);
    int local_ranks = 1;
    MPI_Comm_size(local, &local_ranks);
    cpu_set_t together;
    MPI_Allreduce(&mine, &together, static_cast<int>(sizeof mine), MPI_BYTE, MPI_BOR, local);
    MPI_Comm_free(&local);
    Core_counts c;
    c.jobs = static_cast<int>(jobs);
    c.mine = CPU_COUNT(&mine);
    c.together = CPU_COUNT(&together);
    c.node = Node_cores();
    c.local_ranks = local_ranks;
    c.rank = rank_;
    Read_slurm_allocation(c);
    int what[Core_counts_ints];
    Core_counts_to_ints(c, what);
    std::vector<int> all(rank_ == 0 ? Core_counts_ints * static_cast<std::size_t>(size_) : 0);
    MPI_Gather(what, Core_counts_ints, MPI_INT, all.data(), Core_counts_ints, MPI_INT, 0, MPI_COMM_WORLD);
    if (rank_ != 0) return;
    // One line, for the first rank that calls for one.
    for (int r = 0; r < size_; ++r) {
        const std::string line =
            Core_advice(Program_of_this_process, Core_counts_from_ints(&all[Core_counts_ints * static_cast<std::size_t>(r)]));
        if (line.empty()) continue;
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        return;
    }
}

void Mpi_job::Serve(const Sweep_points& points, unsigned jobs, const Batch_solver& solver) const {
    // Every rank knows the study: with no point in it, rank 0 runs no
    // exchange, and none is waited for here.
    if (points.Count() == 0) return;
    Serve_ranges(*this, points, jobs, solver);
    if (std::getenv("ZANTROC_SWEEP_HELD"))
        std::fprintf(stderr, "%s: rank %d: held at most %zu combinations at once\n", Program_of_this_process, rank_,
                     points.Most_held());
}

}  // namespace zantroc
