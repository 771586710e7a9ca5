#include "sweep/mpi_ranks.h"

#include <mpi.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "model/errors.h"
#include "model/fp_env.h"

namespace zantroc {

namespace {

constexpr int Tag_ask = 1;   // rank -> 0: outcomes, and how many more points it wants
constexpr int Tag_work = 2;  // 0 -> rank: points to solve; none: there are no more
constexpr int Tag_done = 3;  // rank -> 0: its last outcome has been sent

// The points a rank keeps in hand per thread, and how many it asks for at a time.
constexpr std::uint64_t In_hand_per_thread = 4;

// A pause of the polling loops when nothing happened.
void Pause() { std::this_thread::sleep_for(std::chrono::microseconds(200)); }

// One outcome on the wire: the point's index, its flags and outcome, its 14 values; an
// error travels as its kind, its I/O code and its text.
struct Wire_outcome {
    std::uint64_t index;
    std::int32_t solved;
    std::int32_t outcome;  // Solver_outcome
    std::int32_t error;  // 0 none, else 1 + Error_kind
    std::int32_t io_code;
    std::int32_t text_length;
    double v[Operating_point_field_count];
};

void Put(std::vector<char>& b, const void* p, std::size_t n) {
    b.insert(b.end(), static_cast<const char*>(p), static_cast<const char*>(p) + n);
}

void Encode(std::vector<char>& b, std::uint64_t index, const Point_outcome& o) {
    Wire_outcome w{};
    w.index = index;
    const Operating_point& p = o.result.point;
    w.solved = p.Solved ? 1 : 0;
    w.outcome = static_cast<std::int32_t>(o.result.outcome);
    for (int k = 0; k < Operating_point_field_count; ++k) w.v[k] = p.*Operating_point_fields[k].member;
    std::string text;
    if (o.error) {
        try {
            std::rethrow_exception(o.error);
        } catch (const Run_error& e) {
            w.error = 1 + static_cast<std::int32_t>(e.kind());
            w.io_code = e.io_code();
            text = e.what();
        } catch (const std::exception& e) {
            w.error = -1;
            text = e.what();
        } catch (...) {
            w.error = -1;
            text = "unknown failure";
        }
    }
    w.text_length = static_cast<std::int32_t>(text.size());
    Put(b, &w, sizeof w);
    Put(b, text.data(), text.size());
}

// Decodes the outcomes in `b` and hands each to `deliver`.
template <typename Deliver>
void Decode(const std::vector<char>& b, std::size_t at, Deliver&& deliver) {
    while (at + sizeof(Wire_outcome) <= b.size()) {
        Wire_outcome w;
        std::memcpy(&w, b.data() + at, sizeof w);
        at += sizeof w;
        const std::string text(b.data() + at, static_cast<std::size_t>(w.text_length));
        at += static_cast<std::size_t>(w.text_length);
        Point_outcome o;
        Operating_point& p = o.result.point;
        p.Solved = w.solved != 0;
        o.result.outcome = static_cast<Solver_outcome>(w.outcome);
        for (int k = 0; k < Operating_point_field_count; ++k) p.*Operating_point_fields[k].member = w.v[k];
        if (w.error > 0)
            o.error = std::make_exception_ptr(Run_error(static_cast<Error_kind>(w.error - 1), text, w.io_code));
        else if (w.error < 0)
            o.error = std::make_exception_ptr(std::runtime_error(text));
        deliver(w.index, std::move(o));
    }
}

bool Launched_by_mpi() {
    for (const char* v : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE"})
        if (std::getenv(v)) return true;
    return false;
}

}  // namespace

Mpi_job::Mpi_job(int& argc, char**& argv) {
    if (!Launched_by_mpi()) return;
    int provided = 0;
    // One thread of each process talks to the others, never two at once.
    MPI_Init_thread(&argc, &argv, MPI_THREAD_SERIALIZED, &provided);
    joined_ = true;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
    MPI_Comm_size(MPI_COMM_WORLD, &size_);
    if (provided < MPI_THREAD_SERIALIZED) Abort("this MPI library cannot be used from several threads");
}

Mpi_job::~Mpi_job() {
    if (joined_) MPI_Finalize();
}

long long Mpi_job::Share(long long value) const {
    if (size_ > 1) MPI_Bcast(&value, 1, MPI_LONG_LONG, 0, MPI_COMM_WORLD);
    return value;
}

void Mpi_job::Abort(const std::string& text) const {
    std::fprintf(stderr, "zantroc-sweep: rank %d: %s\n", rank_, text.c_str());
    std::fflush(stderr);
    if (joined_) MPI_Abort(MPI_COMM_WORLD, 1);
    std::_Exit(1);
}

std::size_t Mpi_job::Remote_window(unsigned local_threads) const {
    // As many points as the other ranks hold in hand, assuming they run as
    // many threads as this one, and the pool's usual margin for each.
    return static_cast<std::size_t>(size_ - 1) * local_threads * (64 + 2 * In_hand_per_thread);
}

Point_pool::Worker Mpi_job::Remote_worker() const {
    const int ranks = size_;
    return [ranks](const Point_pool::Next_index& next, const Point_pool::Deliver& deliver,
                   const Point_pool::All_given& all_given) {
        std::vector<std::uint64_t> wants(ranks, 0);
        std::vector<bool> told_no_more(ranks, false), done(ranks, false);
        int remaining = ranks - 1;
        std::vector<char> buffer;
        std::vector<std::uint64_t> work;
        while (remaining > 0) {
            bool busy = false;
            int flag = 0;
            MPI_Status st;
            MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &flag, &st);
            if (flag) {
                busy = true;
                int bytes = 0;
                MPI_Get_count(&st, MPI_BYTE, &bytes);
                buffer.resize(static_cast<std::size_t>(bytes));
                MPI_Recv(buffer.data(), bytes, MPI_BYTE, st.MPI_SOURCE, st.MPI_TAG, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
                const int r = st.MPI_SOURCE;
                if (st.MPI_TAG == Tag_done) {
                    done[r] = true;
                    --remaining;
                } else {
                    std::uint64_t wanted = 0;
                    std::memcpy(&wanted, buffer.data(), sizeof wanted);
                    wants[r] += wanted;
                    Decode(buffer, sizeof wanted, deliver);
                }
            }
            for (int r = 1; r < ranks; ++r) {
                if (wants[r] == 0 || told_no_more[r]) continue;
                work.clear();
                std::uint64_t i;
                while (work.size() < wants[r] && next(i, false)) work.push_back(i);
                if (!work.empty()) {
                    busy = true;
                    wants[r] -= work.size();
                    MPI_Send(work.data(), static_cast<int>(work.size() * sizeof(std::uint64_t)), MPI_BYTE, r, Tag_work,
                             MPI_COMM_WORLD);
                } else if (all_given()) {
                    busy = true;
                    told_no_more[r] = true;
                    MPI_Send(nullptr, 0, MPI_BYTE, r, Tag_work, MPI_COMM_WORLD);
                }
            }
            if (!busy) Pause();
        }
    };
}

void Mpi_job::Serve(const Sweep_points& points, unsigned jobs, const Batch_solver& solver) const {
    if (jobs == 0) jobs = Available_cores();
    const std::uint64_t in_hand = In_hand_per_thread * jobs;

    std::mutex m;
    std::condition_variable cv;
    std::deque<std::uint64_t> todo;
    bool no_more = false;
    std::vector<char> outbox;  // encoded outcomes not yet sent
    std::uint64_t solving = 0;  // given to a thread, outcome not yet in the outbox

    // The threads move points in hand between them once no more come.
    const std::unique_ptr<Solver_team> team = solver.New_team(jobs);
    auto worker = [&] {
        Fp_init();
        solver.Solve_in_team(
            [&](Point_request& r, std::uint64_t& tag, bool wait) {
                std::unique_lock<std::mutex> lock(m);
                if (wait) cv.wait(lock, [&] { return !todo.empty() || no_more; });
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
                Encode(outbox, tag, o);
                --solving;
            },
            team.get());
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < jobs; ++t) threads.emplace_back(worker);

    bool asked = false;  // a request for points is on its way
    std::vector<char> message;
    std::vector<std::uint64_t> work;
    for (;;) {
        bool busy = false;
        // Points from rank 0.
        int flag = 0;
        MPI_Status st;
        MPI_Iprobe(0, Tag_work, MPI_COMM_WORLD, &flag, &st);
        if (flag) {
            busy = true;
            int bytes = 0;
            MPI_Get_count(&st, MPI_BYTE, &bytes);
            work.resize(static_cast<std::size_t>(bytes) / sizeof(std::uint64_t));
            MPI_Recv(work.data(), bytes, MPI_BYTE, 0, Tag_work, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
            std::lock_guard<std::mutex> lock(m);
            if (work.empty()) no_more = true;
            for (std::uint64_t i : work) todo.push_back(i);
            asked = false;
            cv.notify_all();
        }
        // Outcomes back, with a request for more when the points in hand run low.
        std::uint64_t wanted = 0;
        bool finished = false;
        message.assign(sizeof wanted, 0);
        {
            std::lock_guard<std::mutex> lock(m);
            const std::uint64_t held = todo.size() + solving;
            if (!asked && !no_more && held < in_hand) wanted = in_hand - held;
            message.insert(message.end(), outbox.begin(), outbox.end());
            outbox.clear();
            finished = no_more && todo.empty() && solving == 0 && message.size() == sizeof wanted;
        }
        if (finished) break;
        if (wanted > 0 || message.size() > sizeof wanted) {
            busy = true;
            if (wanted > 0) asked = true;
            std::memcpy(message.data(), &wanted, sizeof wanted);
            MPI_Send(message.data(), static_cast<int>(message.size()), MPI_BYTE, 0, Tag_ask, MPI_COMM_WORLD);
        }
        if (!busy) Pause();
    }
    for (std::thread& t : threads) t.join();
    MPI_Send(nullptr, 0, MPI_BYTE, 0, Tag_done, MPI_COMM_WORLD);
}

}  // namespace zantroc
