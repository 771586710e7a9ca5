// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/mpi_ranks.h"

#include <mpi.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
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

constexpr int Tag_ask = 1;   // rank -> 0: how many more points it wants, then outcomes
constexpr int Tag_work = 2;  // 0 -> rank: the first point pending, indices of points to solve; none: no more
constexpr int Tag_done = 3;  // rank -> 0: its last outcome has been sent

// The points a rank keeps in hand per thread, and how many it asks for at a time.
constexpr std::uint64_t In_hand_per_thread = 4;

// The next message from `source` with `tag` (either may be MPI_ANY_*), of
// whatever length, as `count` items of `type`. Open MPI's blocking calls wait
// by polling its transports on the waiting thread, spinning or yielding its
// core over and over (mpi_yield_when_idle), which takes the core from the
// threads that solve. So this probes without waiting, and between probes the
// thread sleeps, each time a little longer while nothing comes (1 us, twice
// as long each time, up to 1 ms: at most about a millisecond late for a
// message after a long wait, while the next one of a busy exchange is picked
// up at once). The matched probe hands over that very message.
template <typename Item>
int Receive(int source, int tag, MPI_Datatype type, std::vector<Item>& items, int* tag_out = nullptr) {
    MPI_Message message;
    MPI_Status status;
    int found = 0;
    MPI_Improbe(source, tag, MPI_COMM_WORLD, &found, &message, &status);
    for (long pause_ns = 1000; !found; pause_ns = std::min(2 * pause_ns, 1'000'000L)) {
        const timespec pause{0, pause_ns};
        nanosleep(&pause, nullptr);
        MPI_Improbe(source, tag, MPI_COMM_WORLD, &found, &message, &status);
    }
    int count = 0;
    MPI_Get_count(&status, type, &count);
    items.resize(static_cast<std::size_t>(count));
    MPI_Mrecv(items.data(), count, type, &message, MPI_STATUS_IGNORE);
    if (tag_out) *tag_out = status.MPI_TAG;
    return status.MPI_SOURCE;
}

// Rank 0's side of the exchange. This thread takes every message of the other
// ranks (their outcomes go into the pool at once, their asks to the giver); the
// giver hands out points as the pool's window lets them go. Only the giver
// ever waits for the pool, and only this thread for the other ranks, so an
// outcome that the window waits for is never held up behind a point that
// waits for the window.
void Serve_other_ranks(const Mpi_job& job, int ranks, const Point_pool::Next_index& next,
                       const Point_pool::Deliver& deliver, const Point_pool::First_pending& first_pending) {
    std::mutex m;
    std::condition_variable asked;
    std::deque<std::pair<int, std::uint64_t>> asks;  // rank, points it wants

    std::thread giver([&] {
        std::vector<std::uint64_t> work;
        Wire_writer message;
        for (;;) {
            std::pair<int, std::uint64_t> ask;
            {
                std::unique_lock<std::mutex> lock(m);
                asked.wait(lock, [&] { return !asks.empty(); });
                ask = asks.front();
                asks.pop_front();
            }
            work.clear();
            std::uint64_t i = 0;
            if (!next(i, true)) break;  // every point has been given out, or the pool stops
            work.push_back(i);
            while (work.size() < ask.second && next(i, false)) work.push_back(i);
            // Read once the points are given: none of them is before it, and
            // the rank may let go of what the points before it needed.
            message.Clear();
            message.Work(first_pending(), work);
            MPI_Send(message.Bytes().data(), static_cast<int>(message.Size()), MPI_BYTE, ask.first, Tag_work,
                     MPI_COMM_WORLD);
        }
        // Each rank is told once that there are no more; the asks still
        // waiting are answered by that.
        message.Clear();
        message.Work(first_pending(), {});
        for (int r = 1; r < ranks; ++r)
            MPI_Send(message.Bytes().data(), static_cast<int>(message.Size()), MPI_BYTE, r, Tag_work, MPI_COMM_WORLD);
    });

    std::vector<char> bytes;
    for (int running = ranks - 1; running > 0;) {
        int tag = 0;
        const int source = Receive(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_BYTE, bytes, &tag);
        if (tag == Tag_done) {
            --running;
            continue;
        }
        Wire_reader in(bytes.data(), bytes.size());
        std::uint64_t wanted = 0;
        bool read = in.Count(wanted);
        while (read && !in.At_end()) {
            std::uint64_t index = 0;
            Point_outcome o;
            read = in.Outcome(index, o);
            if (read) deliver(index, std::move(o));
        }
        if (!read) job.Abort("a message from rank " + std::to_string(source) + " could not be read");
        if (wanted > 0) {
            std::lock_guard<std::mutex> lock(m);
            asks.emplace_back(source, wanted);
            asked.notify_one();
        }
    }
    giver.join();
}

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
int Rank_of_this_process = 0;
const char* Program_of_this_process = "";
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

long long Mpi_job::Share(long long value) const {
    if (size_ > 1) MPI_Bcast(&value, 1, MPI_LONG_LONG, 0, MPI_COMM_WORLD);
    return value;
}

std::vector<long long> Mpi_job::Share(std::vector<long long> values) const {
    if (size_ <= 1) return values;
    long long count = static_cast<long long>(values.size());
    MPI_Bcast(&count, 1, MPI_LONG_LONG, 0, MPI_COMM_WORLD);
    values.resize(static_cast<std::size_t>(count));
    if (count > 0) MPI_Bcast(values.data(), static_cast<int>(count), MPI_LONG_LONG, 0, MPI_COMM_WORLD);
    return values;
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

std::size_t Mpi_job::Remote_window(unsigned local_threads) const {
    // As many points as the other ranks hold in hand, assuming they run as
    // many threads as this one, and the pool's usual margin for each.
    return static_cast<std::size_t>(size_ - 1) * local_threads * (64 + 2 * In_hand_per_thread);
}

Point_pool::Worker Mpi_job::Remote_worker() const {
    return [this](const Point_pool::Next_index& next, const Point_pool::Deliver& deliver,
                  const Point_pool::First_pending& first_pending) {
        Serve_other_ranks(*this, size_, next, deliver, first_pending);
    };
}

void Mpi_job::Serve(const Sweep_points& points, unsigned jobs, const Batch_solver& solver) const {
    // Every rank knows the study: with no point in it, rank 0 runs no
    // exchange, and none is waited for here.
    if (points.Count() == 0) return;
    if (jobs == 0) jobs = Available_cores();
    const std::uint64_t in_hand = In_hand_per_thread * jobs;

    std::mutex m;
    std::condition_variable work_cv;  // points came, or no more will
    std::condition_variable send_cv;  // an outcome is ready, or the points in hand ran low
    std::deque<std::uint64_t> todo;
    bool no_more = false;
    bool asking = false;  // an ask is on its way, its answer not yet here
    Wire_writer outbox;   // outcomes not yet sent
    std::uint64_t solving = 0;  // given to a thread, outcome not yet in the outbox

    // The threads move points in hand between them once no more come.
    const std::unique_ptr<Solver_team> team = solver.New_team(jobs);
    auto worker = [&] {
        Fp_init();
        solver.Solve_in_team(
            [&](Point_request& r, std::uint64_t& tag, bool wait) {
                std::unique_lock<std::mutex> lock(m);
                if (wait) work_cv.wait(lock, [&] { return !todo.empty() || no_more; });
                if (todo.empty()) return false;
                tag = todo.front();
                todo.pop_front();
                ++solving;
                lock.unlock();
                points.Request(tag, r);
                return true;
            },
            [&](std::uint64_t tag, Point_outcome&& o) {
                std::lock_guard<std::mutex> lock(m);
                outbox.Outcome(tag, o);
                --solving;
                send_cv.notify_one();
            },
            team.get());
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < jobs; ++t) threads.emplace_back(worker);

    // The outcomes go back as they come, with an ask for more whenever the
    // points in hand run low and no ask is pending; the last message says
    // that this rank is done.
    std::thread sender([&] {
        Wire_writer message;
        for (;;) {
            std::unique_lock<std::mutex> lock(m);
            auto wants = [&] { return !asking && !no_more && todo.size() + solving < in_hand; };
            auto finished = [&] { return no_more && todo.empty() && solving == 0 && outbox.Size() == 0; };
            send_cv.wait(lock, [&] { return outbox.Size() > 0 || wants() || finished(); });
            if (finished()) break;
            const std::uint64_t wanted = wants() ? in_hand - (todo.size() + solving) : 0;
            if (wanted > 0) asking = true;
            message.Clear();
            message.Count(wanted);
            message.Append(outbox);
            outbox.Clear();
            lock.unlock();
            MPI_Send(message.Bytes().data(), static_cast<int>(message.Size()), MPI_BYTE, 0, Tag_ask, MPI_COMM_WORLD);
        }
        MPI_Send(nullptr, 0, MPI_BYTE, 0, Tag_done, MPI_COMM_WORLD);
    });

    // This thread takes the points rank 0 gives, until it says there are no
    // more, and lets go of the combinations wholly before the first point
    // pending there: every point this rank holds, and every one it will be
    // given, is at or after it.
    std::vector<char> bytes;
    std::vector<std::uint64_t> work;
    std::uint64_t let_go = 0;
    do {
        Receive(0, Tag_work, MPI_BYTE, bytes);
        Wire_reader in(bytes.data(), bytes.size());
        std::uint64_t first_pending = 0;
        if (!in.Work(points.Count(), first_pending, work) || first_pending < let_go)
            Abort("a message from rank 0 could not be read");
        let_go = first_pending;
        points.Release_before(first_pending);
        std::lock_guard<std::mutex> lock(m);
        todo.insert(todo.end(), work.begin(), work.end());
        no_more = work.empty();
        asking = false;
        work_cv.notify_all();
        send_cv.notify_one();
    } while (!work.empty());
    for (std::thread& t : threads) t.join();
    sender.join();
    if (std::getenv("ZANTROC_SWEEP_HELD"))
        std::fprintf(stderr, "%s: rank %d: held at most %zu combinations at once\n", Program_of_this_process, rank_,
                     points.Most_held());
}

}  // namespace zantroc
