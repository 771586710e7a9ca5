// The Q map's pieces that a window reuses: which entry lies under a point of
// the plot, the text shown when hovering it, and the refusal of a record
// without any pair.
#include <gtest/gtest.h>

#include <qcustomplot.h>
#include <sys/stat.h>

#include <QApplication>
#include <QMouseEvent>
#include <QToolTip>
#include <cstdlib>
#include <string>

#include "map/q_map.h"
#include "model/solver.h"
#include "scan/scan_record.h"

namespace zantroc {
namespace {

// nD 3 to 4, E_inj 7 to 9 (70 to 90 keV): six pairs in scan order.
Scan_record Record_of_six() {
    Scan_record r;
    r.Configuration = "WR";
    r.Scaling = "Kovrizhnikh";
    r.min_nD = 3;
    r.max_nD = 4;
    r.min_E_inj = 7;
    r.max_E_inj = 9;
    // The outer loop runs over n and the inner one over e, so a pair's index is (n - 3) * 3 + (e -
    // 7): n = 4, e = 8 is entry 4. The indices expected in the tests below rest on this order.
    for (int n = 3; n <= 4; ++n)
        for (int e = 7; e <= 9; ++e) {
            Scan_entry x;
            x.n = n;
            x.e = e;
            x.nD = n * 1e19;
            x.E_inj = e * 1000.0;
            x.outcome = Pair_outcome::Admitted;
            x.has_Q = true;
            // Each pair gets its own Q, from 3.07 to 4.09, so a text taken from the wrong entry
            // shows in its digits.
            x.Q = n + e / 100.0;
            x.point.Solved = true;
            x.point.E_equi = 1000.0 * (10 * e - 1);  // eV: 1 keV below E_inj
            r.entries.push_back(x);
        }
    r.finished = true;
    return r;
}

// The plot's x is nD in units of 1e19 and its y is E_inj in keV, ten times the record's e. A cell
// reaches half a step around its centre, 0.5 in x and 5 in y: (3.51, 75.1) is nearest to n = 4, e
// = 8 and gives entry 4, while (3.49, 74.9) still belongs to entry 0.
TEST(QMap, TheEntryUnderAPointOfThePlot) {
    Scan_record r = Record_of_six();
    struct At {
        double x, y;
        int index;  // -1: none
    };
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
    // Entries 0 to 3 are left. The pair (4, 70 keV) is entry 3, the last one; (4, 80 keV) would be
    // entry 4, inside the map's ranges but past the end of the entries.
    EXPECT_EQ(Q_map_entry_at(r, 4.0, 70.0), 3u);
    EXPECT_FALSE(Q_map_entry_at(r, 4.0, 80.0));
}

TEST(QMap, TheHoverTextOfEachKind) {
    Scan_record r = Record_of_six();
    r.best = 5;
    // This entry keeps has_Q, so its text names the limit and still gives Q and E_equi.
    r.entries[1].outcome = Pair_outcome::Over_limit;
    r.entries[1].limit = Broken_limit::Beta;
    r.entries[2].outcome = Pair_outcome::Slowing_down;
    // Q and the solved point keep their values from Record_of_six; with has_Q cleared and this
    // outcome the text must leave both out.
    r.entries[2].has_Q = false;
    r.entries[2].solver_outcome = Solver_outcome::Slowing_p_DHe3;
    r.entries[3].outcome = Pair_outcome::Not_converged;
    r.entries[3].has_Q = false;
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
    EXPECT_EQ(Q_map_refusal(empty), "no Q map: the run ended before its first pair");
    // The record still has no entries and is still unfinished, but a lowest E_inj above the
    // highest now explains it, and that reason comes first. The message gives the range as the
    // record holds it, not in keV.
    empty.min_E_inj = 10;
    EXPECT_EQ(Q_map_refusal(empty), "no Q map: the ranges hold no (nD, E_inj) pair (nD 3 to 4, E_inj 10 to 9)");
    const std::string path = testing::TempDir() + "zantroc-empty-map.png";
    std::string error;
    EXPECT_FALSE(Write_q_map_file(empty, path, Q_map_format::Png, error));
    EXPECT_EQ(error, *Q_map_refusal(empty));
    struct stat st;
    EXPECT_NE(stat(path.c_str(), &st), 0);
    EXPECT_FALSE(Q_map_refusal(Record_of_six()));
}

TEST(QMap, HoveringACellShowsItsText) {
    Scan_record r = Record_of_six();
    r.best = 5;
    QCustomPlot plot;
    plot.resize(Q_map_width, Q_map_height);
    ASSERT_TRUE(Draw_q_map(plot, r));
    Attach_q_map_tooltips(plot, r);
    plot.show();
    // The axes get their pixel positions when the plot is laid out in a replot, so this must come
    // before coordToPixel is used.
    plot.replot(QCustomPlot::rpImmediateRefresh);
    const auto move_to = [&](double x, double y) {
        const QPointF at(plot.xAxis->coordToPixel(x), plot.yAxis->coordToPixel(y));
        QMouseEvent ev(QEvent::MouseMove, at, plot.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers the event before it returns, so the tooltip's text can be read right
        // after the move.
        QApplication::sendEvent(&plot, &ev);
    };
    move_to(4.0, 80.0);
    EXPECT_EQ(QToolTip::text().toStdString(), Q_map_entry_text(r, 4));
    // Off the centre of its cell: 3.2 is nearest to 3 and 88 to 90, hence entry 2.
    move_to(3.2, 88.0);
    EXPECT_EQ(QToolTip::text().toStdString(), Q_map_entry_text(r, 2));
    // The tooltip belongs to the whole application, so it is hidden before the next test.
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
    // The same plot takes a proper record after the refusal.
    EXPECT_TRUE(Draw_q_map(plot, Record_of_six()));
    EXPECT_EQ(plot.plottableCount(), 2 + 3);  // the two maps, two swatches and the best point
}

// Only the ending after the last dot counts, in either case; a name without a dot, even "pdf",
// falls back to Png.
TEST(QMap, FormatByName) {
    EXPECT_EQ(Q_map_format_for("a.pdf"), Q_map_format::Pdf);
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
    // Qt picks its platform when the QApplication is constructed, so this comes first; the 1
    // replaces a value already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
