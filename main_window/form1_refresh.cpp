// The state refresh (Timer1Timer): the enabled states of the buttons and
// shortcut items follow the input line and the dialogue view, the exchange
// poll follows the mode, and the input line keeps the focus. It runs when
// something it reads may have changed, once per pass of the event loop, and
// not at all while an auxiliary window holds this one disabled.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QTimer>
#include <QToolButton>

#include "aux_windows/error_box.h"
#include "main_window/dialogue_view.h"
#include "main_window/form1.h"

using tarsel::gui::guarded;

void TForm1::watchRefreshTriggers()
{
    // The mode decides whether the exchange poll runs.
    connect(Cpu31, &QAction::toggled, this, &TForm1::requestRefresh);
    connect(CpuUser1, &QAction::toggled, this, &TForm1::requestRefresh);
    connect(RichEdit1, &DialogueView::linesChanged, this, &TForm1::requestRefresh);
    // The refresh gives the focus back to the input line whenever another
    // control of this window takes it (the menu bar's keyboard mode aside).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && now != Edit1 && now != menuBar() && now->window() == this)
            requestRefresh();
    });
}

void TForm1::setRefreshActive(bool on)
{
    if (refreshActive_ == on)
        return;
    refreshActive_ = on;
    if (on)
        requestRefresh();
}

void TForm1::requestRefresh()
{
    if (!refreshActive_ || refreshPending_)
        return;
    refreshPending_ = true;
    QMetaObject::invokeMethod(this, &TForm1::runPendingRefresh, Qt::QueuedConnection);
}

void TForm1::runPendingRefresh()
{
    refreshPending_ = false;
    if (refreshActive_)
        Timer1Timer();
}

void TForm1::Timer1Timer()
{
    if (inRefresh_)
        return;
    inRefresh_ = true;
    guarded(this, [&] {
        const bool hasText = !Edit1->text().isEmpty();
        SpeedButton1->setEnabled(hasText);
        SpeedButton3->setEnabled(hasText);
        N3->setEnabled(hasText);
        const bool hasLines = RichEdit1->lineCount() > 0;
        SpeedButton2->setEnabled(hasLines);
        N15->setEnabled(hasLines);
        // Switching a timer on that is already on would restart its countdown.
        if (Cpu31->isChecked()) {
            if (!Timer6->isActive())
                Timer6->start();
        } else if (Timer6->isActive()) {
            Timer6->stop();
        }
        if (!Edit1->hasFocus())
            Edit1->setFocus(Qt::OtherFocusReason);
    });
    inRefresh_ = false;
}
