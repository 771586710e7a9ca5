// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/plot_file.h"

#include <qcustomplot.h>

#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace zantroc {

// Runs the caller's drawing function on a plot of the given size and saves it as PDF, or as PNG
// for other formats. The message filter goes in before an application is made, and one is made
// just when none exists. The plot lives in an inner block, so it is gone before that application
// ends.
bool Write_plot_file(int width, int height, const std::function<void(QCustomPlot&)>& draw, const std::string& path,
                     Q_map_format format, std::string& error) {
    struct Quiet_notices {
        QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext&, const QString& text) {
                if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(text));
            });
        ~Quiet_notices() { qInstallMessageHandler(previous); }
    } quiet;
    std::unique_ptr<QApplication> app;
    if (!QApplication::instance()) {
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        if (!platform || !*platform) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // QApplication keeps a reference to argc and argv, so they are static and outlast it.
        static int argc = 1;
        static char name[] = "zantroc";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        // After the constructor, since that is where Qt sets the user's locale.
        std::setlocale(LC_ALL, "C");
    }
    bool ok;
    {
        QCustomPlot plot;
        plot.resize(width, height);
        draw(plot);
        const QString file = QString::fromStdString(path);
        ok = format == Q_map_format::Pdf ? plot.savePdf(file, width, height) : plot.savePng(file, width, height, 1.0);
    }
    if (!ok) error = "cannot write the plot to " + path;
    return ok;
}

}  // namespace zantroc
