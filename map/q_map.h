// The Q map of a scan: a heat map of Q = Pfusion / Pinput over nD (x, in
// 1e19 m^-3) and E_inj (y, in keV), drawn with QCustomPlot. Admitted points
// are coloured by Q on a colour scale; points over a limit and points not
// solved take two neutral greys; the best point is marked and labelled with
// its Q; the run's settings make the title.
//
// The same drawing serves a file (the headless program) and a window (the
// plot widget can be shown as it is, with hover tooltips attached).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scan/best_point_search.h"
#include "scan/run_settings.h"
#include "scan/scan_record.h"

class QCustomPlot;

namespace zantroc {

// What a map shows of a scan, and nothing more: the settings of its title and
// five bytes a pair (what became of it, and the Q of an admitted one).
struct Q_map_cells {
    enum Kind : std::uint8_t { Admitted, Over_limit, Not_solved };

    std::string Configuration, Scaling;
    double Rp = 0, He3_ratio = 0;
    int min_nD = 0, max_nD = 0, min_E_inj = 0, max_E_inj = 0;
    std::vector<std::uint8_t> kind;  // per pair handled, in scan order
    std::vector<float> Q;            // per pair: an admitted one's Q, else 0
    std::optional<std::size_t> best;  // index of the best point
    double best_Q = 0;                // its Q, exactly
    bool finished = false;

    std::size_t Count() const { return kind.size(); }
    std::uint64_t Pairs_planned() const;
    // The density and energy steps of the pair at `index`.
    int n_of(std::size_t index) const;
    int e_of(std::size_t index) const;
};

// The cells of a record.
Q_map_cells Q_map_cells_of(const Scan_record& record);

// Fills cells while the scan goes, as Record_keeper fills a record.
class Q_map_cells_keeper : public Scan_observer {
public:
    Q_map_cells_keeper(Q_map_cells& cells, const Run_settings& settings);
    void Pair_handled(const Scan_pair& pair, const Solver_result& result, const Pair_verdict& verdict) override;
    void Finish() { cells_.finished = true; }

private:
    Q_map_cells& cells_;
};

// The size of a map file: pixels of a PNG, points of a PDF page.
inline constexpr int Q_map_width = 1000;
inline constexpr int Q_map_height = 750;

enum class Q_map_format { Png, Pdf };

// PDF when the name ends in ".pdf" (any case), PNG otherwise.
Q_map_format Q_map_format_for(std::string_view file_name);

// The text of the reason a record cannot be drawn (it holds no pair), or
// nothing when it can.
std::optional<std::string> Q_map_refusal(const Scan_record& record);
std::optional<std::string> Q_map_refusal(const Q_map_cells& cells);

// Draws the map of `record` on `plot`, replacing whatever it showed. A record
// without any pair is refused (Q_map_refusal) and leaves the plot unchanged;
// returns false then.
bool Draw_q_map(QCustomPlot& plot, const Q_map_cells& cells);
bool Draw_q_map(QCustomPlot& plot, const Scan_record& record);

// The entry of the cell under plot coordinates (x in 1e19 m^-3, y in keV), if
// the record holds one there.
std::optional<std::size_t> Q_map_entry_at(const Scan_record& record, double x, double y);

// The text shown when hovering an entry's cell: nD, E_inj, outcome, Q and
// E_equi.
std::string Q_map_entry_text(const Scan_record& record, std::size_t index);

// Shows the entry text as a tooltip while the mouse moves over a cell of a
// plot drawn by Draw_q_map. `record` must outlive the plot.
void Attach_q_map_tooltips(QCustomPlot& plot, const Scan_record& record);

// The Qt application that drawing a map file needs, for a program without a
// window: on the offscreen platform unless QT_QPA_PLATFORM names another, with
// the C locale kept for numbers and Qt's notices (not its critical messages)
// kept off standard error. Start it before any long work: a platform that
// cannot start (a display that cannot be reached, a platform that does not
// exist) is then found at once. Qt would abort the process there, and on any
// later fatal error of its own; instead `on_fatal` runs (it must be
// async-signal-safe, e.g. Remove_temporaries), the message "<program>: ..."
// naming the platform goes to standard error, and the process exits with
// status 1.
class Q_map_application {
public:
    Q_map_application(const char* program, void (*on_fatal)() noexcept);
    ~Q_map_application();
    Q_map_application(const Q_map_application&) = delete;
    Q_map_application& operator=(const Q_map_application&) = delete;

    // The platform Qt runs on.
    std::string Platform() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The bytes of the map file of `cells` in the given format, Q_map_width x
// Q_map_height, drawn in memory (the program writes them where it wants).
// Needs a Qt application (Q_map_application). On failure returns false with
// the reason in `error`.
bool Render_q_map(const Q_map_cells& cells, Q_map_format format, std::string& bytes, std::string& error);

// Writes the map of `record` to a file in the given format, as Output_file
// writes a file. Starts a Q_map_application if the program has no Qt
// application. On failure returns false with the reason in `error`.
bool Write_q_map_file(const Scan_record& record, const std::string& path, Q_map_format format,
                      std::string& error);

}  // namespace zantroc
