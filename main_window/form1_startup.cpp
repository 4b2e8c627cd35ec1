// The start-up: the creation event's load of the knowledge base, the
// start-up load with its status texts, and the timers that run from the
// first shown moment.
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "aux_windows/error_box.h"
#include "main_window/form1.h"

using tarsel::gui::guarded;

void TForm1::startTimers()
{
    if (timersStarted_)
        return;
    timersStarted_ = true;
    Timer2->start();
    Timer3->start();
    Timer7->start();
    requestRefresh();
}

void TForm1::FormCreate()
{
    guarded(this, [&] {
        RichEdit2.clear();
        RichEdit2.load_rich(context_, "Base\\Words.dat");
    });
}

void TForm1::Timer3Timer()
{
    // Off after the first tick whether the load succeeds or not, so that a
    // failing load is reported once.
    Timer3->stop();
    guarded(this, [&] {
        setPanelText(0, QStringLiteral("Идёт загрузка подождите..."));
        Edit1->setReadOnly(true);
        SpeedButton1->setEnabled(false);
        RichEdit2.load_rich(context_, tarsel::files::kWords);
        // The knowledge base's lines without its header line.
        const int learned = std::max(0, static_cast<int>(RichEdit2.count()) - 1);
        setPanelText(1, QStringLiteral("Загружено фраз выученных программой: ") + QString::number(learned));
        Edit1->setReadOnly(false);
        SpeedButton1->setEnabled(true);
        setPanelText(0, QStringLiteral("Загрузка окончена"));
    });
    requestRefresh();
}
