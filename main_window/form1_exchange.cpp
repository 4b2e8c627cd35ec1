// Dialogue modes, the exchange poll and the two auxiliary windows.
#include <QAction>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>

#include "aux_windows/error_box.h"
#include "aux_windows/form2.h"
#include "aux_windows/form3.h"
#include "engine/text/cp1251.h"
#include "main_window/dialogue_view.h"
#include "main_window/form1.h"

namespace {

// Colour of the mode notices: red 0, green 128, blue 128.
const QColor kTeal(0, 128, 128);

constexpr int kMinInterval = 1;
constexpr int kMaxInterval = 60000;

// The interval field's text as milliseconds: not a whole number counts as 1,
// and the value is brought into 1..60000 whatever was typed.
int intervalOf(const QSpinBox& field)
{
    bool ok = false;
    const qlonglong typed = field.cleanText().trimmed().toLongLong(&ok);
    if (!ok)
        return kMinInterval;
    return static_cast<int>(std::clamp<qlonglong>(typed, kMinInterval, kMaxInterval));
}

}  // namespace

void TForm1::CpuUser1Click()
{
    RichEdit1->setCurrentColor(kTeal);
    setPanelText(2, QStringLiteral("Режим Cpu\\User"));
    RichEdit1->addLine(tarsel::utf8_to_cp1251("Сервис:   // Режим диалога Cpu\\User."));
    RichEdit1->addLine("");
    setMark(CpuUser1, true);
    setMark(Cpu31, false);
    // Polling follows the mode at the next refresh.
    if (refreshActive())
        Timer1Timer();
}

void TForm1::Cpu31Click()
{
    RichEdit1->setCurrentColor(kTeal);
    setPanelText(2, QStringLiteral("Режим Cpu\\Cpu"));
    RichEdit1->addLine(tarsel::utf8_to_cp1251("Сервис:   // Режим диалога Cpu\\Cpu."));
    setMark(CpuUser1, false);
    setMark(Cpu31, true);
    if (refreshActive())
        Timer1Timer();
}

void TForm1::Timer6Timer()
{
    // Polling pauses while an error box of this poll is open, so that boxes
    // do not pile up and turns do not nest.
    if (pollRunning_)
        return;
    const QScopedValueRollback running(pollRunning_, true);

    // A file that cannot be read ends the poll: the interval stays, no turn runs,
    // and the timer tries again after the same wait.
    if (!tarsel::gui::guarded(this, [this] { dialogue().load_exchange(); }))
        return;

    if (form2_ && form2_->SpinEdit1) {
        const int interval = intervalOf(*form2_->SpinEdit1);
        // Only a new value restarts the countdown.
        if (interval != Timer6->interval())
            Timer6->setInterval(interval);
    }

    // The poll presses the Say button whatever its enabled state.
    SpeedButton1Click();
}

void TForm1::setAuxWindows(TForm2* form2, TForm3* form3)
{
    if (form2_)
        disconnect(form2_, nullptr, this, nullptr);
    if (form3_)
        disconnect(form3_, nullptr, this, nullptr);
    form2_ = form2;
    form3_ = form3;

    // Either button of the settings window gives the refresh back, each at
    // its own step; the window's last step before it hides gives this window
    // back to the user.
    if (form2_) {
        connect(form2_, &TForm2::accepted, this, [this] { setRefreshActive(true); });
        connect(form2_, &TForm2::rejected, this, [this] { setRefreshActive(true); });
        connect(form2_, &TForm2::closing, this, [this] { setEnabled(true); });
        // The user's own edits of the exchange settings clear the reset mark.
        connect(form2_, &TForm2::edited, this, [this] { setMark(N13, false); });
    }
    if (form3_) {
        connect(form3_, &TForm3::closing, this, [this] {
            setRefreshActive(true);
            setEnabled(true);
        });
    }
}

void TForm1::N38Click()
{
    if (!form2_)
        return;
    setRefreshActive(false);
    setEnabled(false);
    form2_->open();
}

void TForm1::N12Click()
{
    if (!form3_)
        return;
    setRefreshActive(false);
    form3_->setWindowHeight(179);
    setEnabled(false);
    form3_->open();
}
