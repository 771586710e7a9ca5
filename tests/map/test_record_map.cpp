// SPDX-License-Identifier: GPL-3.0-or-later
// The Q map's pieces that a window reuses: which entry lies under a point of
// the plot, the text shown when hovering it, and the refusal of a record
// without any pair.
#include <gtest/gtest.h>

#include <qcustomplot.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QMouseEvent>
#include <QToolTip>
#include <cstdlib>
#include <string>

#include "map/q_map.h"
#include "model/solver.h"
#include "scan/scan_record.h"
#include "scan/calculation.h"
#include "scan/run_settings.h"
#include "io/console_writer.h"
#include "model/fp_env.h"
#include "temp_folder.h"

namespace zantroc {
namespace {

// nD 3 to 4, E_inj 7 to 9 (70 to 90 keV): six pairs in scan order.
Scan_record Record_of_six() {
    Scan_record r;
    r.grid.Configuration = "WR";
    r.grid.Scaling = "Kovrizhnikh";
    r.grid.min_nD = 3;
    r.grid.max_nD = 4;
    r.grid.min_E_inj = 7;
    r.grid.max_E_inj = 9;
    // The entries follow the scan order, nD outside and E_inj inside, so a pair's index is (n - 3)
    // * 3 + (e - 7): the pair (4, 8) is entry 4. The tests below rely on these indices.
    for (int n = 3; n <= 4; ++n)
        for (int e = 7; e <= 9; ++e) {
            Scan_entry x;
            x.n = n;
            x.e = e;
            x.nD = n * 1e19;
            x.E_inj = e * 1000.0;
            x.outcome = Pair_outcome::Admitted;
            x.has_Q = true;
            // Each pair gets a Q of its own, from 3.07 for entry 0 to 4.09 for entry 5, so a text
            // or cell taken from the wrong entry shows.
            x.Q = n + e / 100.0;
            x.point.Solved = true;
            x.point.E_equi = 1000.0 * (10 * e - 1);  // eV: 1 keV below E_inj
            r.entries.push_back(x);
        }
    r.finished = true;
    return r;
}

TEST(QMap, TheEntryUnderAPointOfThePlot) {
    Scan_record r = Record_of_six();
    struct At {
        double x, y;
        int index;  // -1: none
    };
    // x is nD in 1e19 m^-3 and y is E_inj in keV, while the entry counts E_inj in steps of 10 keV.
    // A cell reaches half a step each way, so the map covers 2.5 to 4.5 by 65 to 95. The point
    // (3.51, 75.1) has just crossed both inner edges and belongs to the pair (4, 8), entry 4.
    const At cases[] = {
        {3.0, 70.0, 0},  {3.0, 80.0, 1},  {4.0, 90.0, 5},    // cell centres
        {3.49, 74.9, 0}, {3.51, 75.1, 4},                    // inside, near the edges
        {2.51, 65.1, 0}, {4.49, 94.9, 5},                    // the outer edges of the map
        {2.4, 70.0, -1}, {4.6, 70.0, -1}, {3.0, 64.0, -1}, {3.0, 96.0, -1},  // outside
    };
    for (const At& c : cases) {
        const auto i = Q_map_entry_at(r, c.x, c.y);
        if (c.index < 0) EXPECT_FALSE(i) << c.x << " " << c.y;
        else EXPECT_EQ(i, static_cast<std::size_t>(c.index)) << c.x << " " << c.y;
    }
    // A run that ended early: cells after its last pair hold nothing.
    r.entries.resize(4);
    // Entries 0 to 3 remain. The pair (4, 7) is entry 3, the last one; (4, 8) would be entry 4,
    // inside the grid but past the end of the entries.
    EXPECT_EQ(Q_map_entry_at(r, 4.0, 70.0), 3u);
    EXPECT_FALSE(Q_map_entry_at(r, 4.0, 80.0));
}

TEST(QMap, TheHoverTextOfEachKind) {
    Scan_record r = Record_of_six();
    r.best = 5;
    // This entry keeps its Q, and the text expected below still gives Q and E_equi after naming
    // the limit.
    r.entries[1].outcome = Pair_outcome::Over_limit;
    r.entries[1].limit = Broken_limit::Beta;
    r.entries[2].outcome = Pair_outcome::Slowing_down;
    // The point still says Solved and holds an E_equi, yet the expected text ends at the reason:
    // an unsolved pair must show neither number.
    r.entries[2].has_Q = false;
    r.entries[2].solver_outcome = Solver_outcome::Slowing_p_DHe3;
    r.entries[3].outcome = Pair_outcome::Not_converged;
    r.entries[3].has_Q = false;
    // The values are formatted here: Q = 3 + 7/100 is written with three decimals, and E_equi =
    // 69000 eV as 69.0 keV.
    EXPECT_EQ(Q_map_entry_text(r, 0), "nD = 3 x 1e19 m^-3\nE_inj = 70 keV\nadmitted\nQ = 3.070\nE_equi = 69.0 keV");
    EXPECT_EQ(Q_map_entry_text(r, 1),
              "nD = 3 x 1e19 m^-3\nE_inj = 80 keV\nover the Beta limit\nQ = 3.080\nE_equi = 79.0 keV");
    EXPECT_EQ(Q_map_entry_text(r, 2), "nD = 3 x 1e19 m^-3\nE_inj = 90 keV\nnot solved: slowing-down of Mp/Ef_DHe3_p_eV");
    EXPECT_EQ(Q_map_entry_text(r, 3), "nD = 4 x 1e19 m^-3\nE_inj = 70 keV\nnot solved: no convergence");
    EXPECT_EQ(Q_map_entry_text(r, 5),
              "nD = 4 x 1e19 m^-3\nE_inj = 90 keV\nadmitted (best point)\nQ = 4.090\nE_equi = 89.0 keV");
}

TEST(QMap, ARecordWithoutAPairIsRefusedAndNoFileIsMade) {
    Scan_record empty = Record_of_six();
    empty.entries.clear();
    empty.finished = false;
    ASSERT_FALSE(Q_map_drawable(empty));
    EXPECT_EQ(Q_map_drawable(empty).error(), "no Q map: the run ended before its first pair");
    // The least E_inj now exceeds the greatest, so the grid itself holds no pair. That is another
    // reason than a run cut short, and the message changes to name the ranges, in the grid's own
    // steps.
    empty.grid.min_E_inj = 10;
    ASSERT_FALSE(Q_map_drawable(empty));
    EXPECT_EQ(Q_map_drawable(empty).error(), "no Q map: the ranges hold no (nD, E_inj) pair (nD 3 to 4, E_inj 10 to 9)");
    const zantroc_test::Temp_folder dir;
    const std::string path = dir / "empty-map.png";
    std::string error;
    EXPECT_FALSE(Write_q_map_file(empty, path, Q_map_format::Png, error));
    EXPECT_EQ(error, Q_map_drawable(empty).error());
    struct stat st;
    // A failing stat means that nothing lies at the path: a refused write must not leave even an
    // empty file.
    EXPECT_NE(stat(path.c_str(), &st), 0);
    EXPECT_TRUE(Q_map_drawable(Record_of_six()));
}

TEST(QMap, HoveringACellShowsItsText) {
    Scan_record r = Record_of_six();
    r.best = 5;
    QCustomPlot plot;
    plot.resize(Q_map_width, Q_map_height);
    ASSERT_TRUE(Draw_q_map(plot, r));
    Attach_q_map_tooltips(plot, r);
    plot.show();
    // The pixel positions asked for below depend on the axis rectangle, which the layout settles
    // during a replot. Without this one, coordToPixel could work from a stale geometry.
    plot.replot(QCustomPlot::rpImmediateRefresh);
    const auto move_to = [&](double x, double y) {
        const QPointF at(plot.xAxis->coordToPixel(x), plot.yAxis->coordToPixel(y));
        QMouseEvent ev(QEvent::MouseMove, at, plot.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers the event before it returns, so the tooltip's text can be read
        // straight after the move.
        QApplication::sendEvent(&plot, &ev);
    };
    move_to(4.0, 80.0);
    EXPECT_EQ(QToolTip::text().toStdString(), Q_map_entry_text(r, 4));
    // A point off the cell's centre: 88 keV lies between 85 and 95, so the pair is (3, 9), entry
    // 2.
    move_to(3.2, 88.0);
    EXPECT_EQ(QToolTip::text().toStdString(), Q_map_entry_text(r, 2));
    QToolTip::hideText();
}

TEST(QMap, ARecordWithoutAPairLeavesThePlotAsItWas) {
    QCustomPlot plot;
    Scan_record empty = Record_of_six();
    empty.entries.clear();
    const int elements = plot.plotLayout()->elementCount();
    EXPECT_FALSE(Draw_q_map(plot, empty));
    EXPECT_EQ(plot.plotLayout()->elementCount(), elements);
    EXPECT_EQ(plot.plottableCount(), 0);
    // The same plot then takes a good record, so a refusal also leaves it fit for use.
    EXPECT_TRUE(Draw_q_map(plot, Record_of_six()));
    EXPECT_EQ(plot.plottableCount(), 2 + 1);  // the two maps and the best point
}

// The cells of a record: the kind of each pair, the Q of the admitted ones,
// the best point and its exact Q.
TEST(QMap, TheCellsOfARecord) {
    Scan_record r = Record_of_six();
    r.best = 5;
    r.entries[1].outcome = Pair_outcome::Over_limit;
    r.entries[1].limit = Broken_limit::SHP;
    r.entries[3].outcome = Pair_outcome::Not_converged;
    r.entries[3].has_Q = false;
    const Q_map_cells c = Q_map_cells_of(r);
    EXPECT_EQ(c.Count(), 6u);
    EXPECT_EQ(c.grid.Count(), 6u);
    const std::vector<std::uint8_t> kinds = {Q_map_cells::Admitted,   Q_map_cells::Over_limit, Q_map_cells::Admitted,
                                             Q_map_cells::Not_solved, Q_map_cells::Admitted,   Q_map_cells::Admitted};
    EXPECT_EQ(c.kind, kinds);
    EXPECT_EQ(c.Q[0], static_cast<float>(3.07));
    // Entry 1 has a Q of 3.08 in the record, but its cell holds 0 because it is over a limit.
    EXPECT_EQ(c.Q[1], 0.0f);
    EXPECT_EQ(c.Q[3], 0.0f);
    EXPECT_EQ(c.best, std::optional<std::size_t>(5));
    // The best Q stays a double. Taken from the cells' floats it would not equal 4.09.
    EXPECT_EQ(c.best_Q, 4.09);
    // The grid turns an index back into its pair: 5 = 1 * 3 + 2 gives n = 3 + 1 and e = 7 + 2.
    EXPECT_EQ(c.grid.n_of(5), 4);
    EXPECT_EQ(c.grid.e_of(5), 9);
    EXPECT_EQ(c.grid.n_of(2), 3);
    EXPECT_EQ(c.grid.e_of(2), 9);
    EXPECT_TRUE(c.finished);
    EXPECT_EQ(c.grid.Configuration, "WR");
}

// The keeper that watches a run fills the same cells as the record of that
// run gives.
TEST(QMap, TheCellsKeptDuringARunAreThoseOfItsRecord) {
    Fp_init();
    Run_settings s;
    Reset(s, nullptr);
    // The ranges are set after Reset, so that they stand whatever it writes, and before the keeper
    // takes its grid from them. They give 2 * 3 = 6 pairs.
    s.min_nD = 15;
    s.max_nD = 16;
    s.min_E_inj = 60;
    s.max_E_inj = 62;
    Scan_record record;
    Q_map_cells cells;
    Q_map_cells_keeper keeper(cells, Scan_grid(s));
    Calculation_control control;
    // One run feeds both the record and the keeper, so the comparison below is between two
    // accounts of the same results.
    control.record = &record;
    control.observer = &keeper;
    const int null_fd = open("/dev/null", O_WRONLY);
    ASSERT_GE(null_fd, 0);
    {
        // The block destroys the writer before its descriptor is closed.
        Text_writer nowhere(null_fd);
        CalculationClick(s, nowhere, control);
    }
    close(null_fd);
    keeper.Finish();
    const Q_map_cells expected = Q_map_cells_of(record);
    // The literal count keeps two empty results from passing as equal.
    EXPECT_EQ(cells.Count(), 6u);
    EXPECT_EQ(cells.kind, expected.kind);
    EXPECT_EQ(cells.Q, expected.Q);
    EXPECT_EQ(cells.best, expected.best);
    EXPECT_EQ(cells.best_Q, expected.best_Q);
    EXPECT_EQ(cells.finished, expected.finished);
    EXPECT_EQ(cells.grid.min_E_inj, 60);
    EXPECT_EQ(cells.grid.max_nD, 16);
}

TEST(QMap, RenderedInMemoryAsPngOrPdf) {
    std::string png, pdf, error;
    ASSERT_TRUE(Render_q_map(Q_map_cells_of(Record_of_six()), Q_map_format::Png, png, error)) << error;
    // 24 bytes reach to the end of the height field: the signature takes 8, the first chunk's
    // length and type 8 more, then width and height 4 each. The reads below stay within them.
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    const auto be32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        // The bytes are big-endian: 0, 0, 4, 0 gives 1024. The cast matters where char is signed,
        // as a byte of 0x80 or more would otherwise set the higher bits.
        for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(png[at + i]);
        return v;
    };
    EXPECT_EQ(be32(16), static_cast<std::uint32_t>(Q_map_width));
    EXPECT_EQ(be32(20), static_cast<std::uint32_t>(Q_map_height));
    ASSERT_TRUE(Render_q_map(Q_map_cells_of(Record_of_six()), Q_map_format::Pdf, pdf, error)) << error;
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
    // One page of the map's size in points.
    EXPECT_NE(pdf.find("/MediaBox [0 0 1000.000000 750.000000]"), std::string::npos);
    Q_map_cells none = Q_map_cells_of(Record_of_six());
    // The kinds, the Qs and the best index go together, since the index points into the other two.
    // The grid still holds six pairs, so the refusal is that of a run cut short.
    none.kind.clear();
    none.Q.clear();
    none.best.reset();
    std::string bytes;
    EXPECT_FALSE(Render_q_map(none, Q_map_format::Png, bytes, error));
    EXPECT_EQ(error, "no Q map: the run ended before its first pair");
    EXPECT_TRUE(bytes.empty());
}

TEST(QMap, FormatByName) {
    EXPECT_EQ(Q_map_format_for("a.pdf"), Q_map_format::Pdf);
    // Only the last extension counts, in either case, and a dot in a folder's name does not. A
    // name without a dot, even "pdf", falls back to PNG.
    EXPECT_EQ(Q_map_format_for("dir.x/A.PDF"), Q_map_format::Pdf);
    EXPECT_EQ(Q_map_format_for("a.png"), Q_map_format::Png);
    EXPECT_EQ(Q_map_format_for("pdf"), Q_map_format::Png);
    EXPECT_EQ(Q_map_format_for("a.pdf.png"), Q_map_format::Png);
}

}  // namespace
}  // namespace zantroc

// The widgets need an application: one for the whole program, on the
// offscreen platform.
int main(int argc, char** argv) {
    // Qt chooses its platform while QApplication is constructed, so the variable must be set
    // first.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
