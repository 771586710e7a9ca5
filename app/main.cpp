// zantroc: the dialog program. The form takes the settings; each Calculation
// writes its lines to standard output, the console of the program.
#include <csignal>

#include "app/form1.h"
#include "scan/run_settings.h"
#include "app/toolkit.h"
#include "io/standard_descriptors.h"
#include "model/fp_env.h"

int main(int argc, char** argv) {
    // Closed standard descriptors are held first, so that neither the X
    // connection nor any file takes the number of standard output.
    zantroc::Hold_standard_descriptors();
    // A closed pipe on standard output must give an I/O error, not end the
    // process silently.
    std::signal(SIGPIPE, SIG_IGN);
    zantroc::Fp_init();

    zantroc::tk::Application application(argc, argv);
    application.setWindowIcon(application.style()->standardIcon(QStyle::SP_ComputerIcon));

    // The single record of the user's choices, for the life of the process.
    static zantroc::Run_settings settings;
    TForm1 Form1(settings);
    // 0, or 1 when the window was closed during a run. The console stream is
    // closed, and its buffered text written, as the process ends.
    return application.Run(Form1);
}
