// The window program: reads its command line, prepares its working folder,
// opens the sound cues, builds the three windows and runs the message loop.
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/programs.h"
#include "app/window_identity.h"
#include "app/work_folder.h"
#include "aux_windows/error_box.h"
#include "main_window/form1.h"
#include "main_window/program.h"

namespace {

// For the install test, which starts the installed program on the offscreen
// platform: with TARSEL_STARTUP_REPORT naming a file, the program writes the
// main window's caption and status texts to it (UTF-8, one per line) once the
// start-up load has run, and leaves as the close box would.
void report_startup_when_loaded(TForm1& form1)
{
    const QString path = qEnvironmentVariable("TARSEL_STARTUP_REPORT");
    if (path.isEmpty())
        return;
    auto* poll = new QTimer(&form1);
    QObject::connect(poll, &QTimer::timeout, &form1, [&form1, poll, path] {
        if (!form1.isVisible() || form1.Timer3->isActive())
            return;
        poll->stop();
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write((form1.windowTitle() + u'\n' + form1.panelText(0) + u'\n' + form1.panelText(1) + u'\n')
                           .toUtf8());
        QCoreApplication::quit();
    });
    poll->start(10);
}

}  // namespace

int main(int argc, char* argv[])
{
    // Before the toolkit starts: --help and --version need no display.
    tarsel::app::Arguments args;
    {
        std::string out;
        std::string err;
        if (const auto code =
                tarsel::app::handle_command_line(tarsel::app::window_program(), argc, argv, args, out, err)) {
            std::fputs(out.c_str(), stdout);
            std::fputs(err.c_str(), stderr);
            return *code;
        }
    }

    QApplication app(argc, argv);
    tarsel::app::apply_window_identity();

    std::filesystem::path folder;
    try {
        folder = tarsel::app::prepare_work_folder(args.value("workdir"));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tarsel: %s\n", error.what());
        QMessageBox::critical(nullptr, QString::fromLatin1(tarsel::gui::kProgramName),
                              QString::fromLocal8Bit(error.what()));
        return 1;
    }

    const auto program = tarsel::gui::Program::start(folder);
    if (!program)
        return 1;
    report_startup_when_loaded(program->form1());
    return QApplication::exec();
}
