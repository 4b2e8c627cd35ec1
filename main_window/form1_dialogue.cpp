// The main window as the engine's host: the Say turn (the Say button, the
// input line, the dialogue view with the user's and the bot's colours and
// fonts) and the idle remarks of Timer2.
#include <QAction>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QTimer>

#include "aux_windows/error_box.h"
#include "aux_windows/form2.h"
#include "aux_windows/sound_cues.h"
#include "engine/text/cp1251.h"
#include "main_window/dialogue_view.h"
#include "main_window/form1.h"

using tarsel::gui::guarded;

namespace {

std::string qstring_to_cp1251(const QString& text)
{
    return tarsel::utf8_to_cp1251(text.toStdString());
}

}  // namespace

void TForm1::SpeedButton1Click()
{
    guarded(this, [&] { dialogue_.say(*this); });
}

void TForm1::Edit1Change()
{
    const QString text = Edit1->text();
    if (text == lastEditText_)
        return;
    lastEditText_ = text;
    guarded(this, [&] { cues_.play(tarsel::Cue::KeyClick); });
}

void TForm1::Timer2Timer()
{
    // Without Base\Pause.Dat every tick from the threshold on fails; its box
    // shows again at the first tick after it was closed, not inside it.
    if (idleTickRunning_)
        return;
    const QScopedValueRollback running(idleTickRunning_, true);
    guarded(this, [&] { dialogue_.idle_tick(*this); });
}

// ---- DialogueHost -------------------------------------------------------

bool TForm1::cpu_cpu_mode() const
{
    return Cpu31->isChecked();
}

std::string TForm1::input_text() const
{
    return qstring_to_cp1251(Edit1->text());
}

std::string TForm1::previous_line() const
{
    return RichEdit1->line(RichEdit1->lineCount() - 2);
}

std::string TForm1::exchange_path() const
{
    if (form2_ && form2_->Edit1)
        return qstring_to_cp1251(form2_->Edit1->text());
    return tarsel::files::kExchangeRead;
}

void TForm1::play(tarsel::Cue cue)
{
    cues_.play(cue);
}

void TForm1::add_user_line(const std::string& shown_phrase)
{
    RichEdit1->setCurrentColor(ColorDialog2.Color);
    RichEdit1->setCurrentFont(FontDialog1.Font);
    RichEdit1->addLine(shown_phrase);
}

void TForm1::add_reply_line(const std::string& reply)
{
    RichEdit1->setCurrentColor(ColorDialog3.Color);
    RichEdit1->setCurrentFont(FontDialog2.Font);
    RichEdit1->addLine(reply);
}

void TForm1::add_idle_remark(const std::string& remark)
{
    RichEdit1->setCurrentColor(ColorDialog1.Color);
    RichEdit1->addLine(remark);
}

void TForm1::clear_input()
{
    Edit1->clear();
}

void TForm1::start_farewell()
{
    if (!Timer4->isActive())
        Timer4->start();
}
