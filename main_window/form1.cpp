// Construction of the main window: its controls and timers as designed, and
// the window's own events (showing, closing, activation, the input line's
// shortcut keys). The menu bar is built in form1_menus.cpp.
#include "main_window/form1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include "aux_windows/form2.h"
#include "aux_windows/form3.h"
#include "engine/version.h"
#include "main_window/dialogue_view.h"

namespace {

const QColor kSilver(0xC0, 0xC0, 0xC0);

constexpr int kClientWidth = 587;
constexpr int kClientHeight = 361;

QFrame* make_frame(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setGeometry(geometry);
    return frame;
}

// Gives a widget the system's colours in every role, so that a colour set
// on the window does not reach it.
void keepSystemColors(QWidget* widget)
{
    const QPalette system = QApplication::palette(widget);
    QPalette own;
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            if (role == QPalette::NoRole)
                continue;
            const auto g = static_cast<QPalette::ColorGroup>(group);
            const auto r = static_cast<QPalette::ColorRole>(role);
            own.setBrush(g, r, system.brush(g, r));
        }
    }
    widget->setPalette(own);
}

QToolButton* make_speed_button(QWidget* parent, const char* name, const QString& caption, const QString& hint,
                               const QRect& geometry)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(tarsel::gui::default_font());
    button->setGeometry(geometry);
    button->setEnabled(false);
    return button;
}

}  // namespace

TForm1::TForm1(tarsel::EngineContext& context, tarsel::gui::SoundCues& cues, tarsel::Random::Clock clock,
               QWidget* parent)
    : QMainWindow(parent), context_(context), cues_(cues), random_(std::move(clock)),
      dialogue_(context, random_)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Разработчик: Тарсель. v" TARSEL_CAPTION_VERSION));
    // A title bar with the close box only; the size is fixed below.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFont(tarsel::gui::default_font());
    setAutoFillBackground(true);
    setCursor(Qt::ForbiddenCursor);

    buildControls();
    buildMenus();
    // The menu bar and the status bar keep the system's colours whatever
    // the window's background.
    keepSystemColors(menuBar());
    keepSystemColors(StatusBar1);
    setWindowBackground(kSilver);
    setCaptionColor(SpeedButton1, palette().color(QPalette::Active, QPalette::WindowText));
    setCaptionColor(SpeedButton2, Qt::black);
    setCaptionColor(SpeedButton3, palette().color(QPalette::Active, QPalette::WindowText));
    watchRefreshTriggers();
    buildTimers();

    // The client area below the menu bar is 587 x 361 and cannot be resized.
    setFixedSize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());

    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::buildControls()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);

    TabControl1 = make_frame(client, "TabControl1", QRect(0, 0, 588, 313));
    RichEdit1 = new DialogueView(TabControl1);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setGeometry(3, 5, 581, 305);
    RichEdit1->setToolTip(QStringLiteral("Поле для отображения диалога"));

    TabControl2 = make_frame(client, "TabControl2", QRect(0, 312, 585, 30));

    // Created first so that it is first in the tab order.
    Edit1 = new QLineEdit(TabControl2);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(3, 5, 422, 21);
    Edit1->setMaxLength(255);
    Edit1->setFont(tarsel::gui::default_font());
    QPalette editPal = Edit1->palette();
    editPal.setColor(QPalette::Base, kSilver);
    editPal.setColor(QPalette::Text, Qt::black);
    Edit1->setPalette(editPal);
    Edit1->setCursor(Qt::IBeamCursor);
    Edit1->setToolTip(QStringLiteral("Поле для ввода фразы пользователя"));
    Edit1->installEventFilter(this);
    lastEditText_ = Edit1->text();
    connect(Edit1, &QLineEdit::textChanged, this, [this] {
        Edit1Change();
        requestRefresh();
    });

    SpeedButton2 =
        make_speed_button(TabControl2, "SpeedButton2", QStringLiteral("<"),
                          QStringLiteral("Отмена (Альтернатива клавиша: <Ctrl + Z>)"), QRect(426, 5, 27, 22));
    SpeedButton3 = make_speed_button(TabControl2, "SpeedButton3", QStringLiteral("E/R"),
                                     QStringLiteral("Раскладка (Альтернатива клавиша: <Ctrl + S>)"),
                                     QRect(453, 5, 43, 22));
    SpeedButton1 = make_speed_button(
        TabControl2, "SpeedButton1", QStringLiteral("Сказать"),
        QStringLiteral("Кнопка отправки текста (Альтернатива клавиша: <INSERT>)"), QRect(496, 5, 86, 22));
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm1::SpeedButton3Click);

    StatusBar1 = new QStatusBar(client);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setGeometry(0, 342, 587, 19);
    StatusBar1->setCursor(Qt::WhatsThisCursor);
    StatusBar1->setToolTip(QStringLiteral("Индикатор"));
    StatusBar1->setContentsMargins(0, 0, 0, 0);
    constexpr std::array<int, 3> widths{150, 280, 50};
    for (std::size_t i = 0; i < StatusPanels.size(); ++i) {
        auto* panel = new QLabel(StatusBar1);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setMinimumWidth(widths[i]);
        if (i + 1 < StatusPanels.size())
            panel->setFixedWidth(widths[i]);
        // The last panel takes what is left of the bar, as status bars do.
        StatusBar1->addWidget(panel, i + 1 < StatusPanels.size() ? 0 : 1);
        StatusPanels[i] = panel;
    }
    StatusPanels[2]->setText(QStringLiteral("Режим Cpu\\User"));

    // The input line's font picker offers size 8 only.
    FontDialog3.MinFontSize = 8;
    FontDialog3.MaxFontSize = 8;
}

void TForm1::buildTimers()
{
    auto timer = [this](const char* name, int interval, bool singleShot, void (TForm1::*slot)()) {
        auto* t = new QTimer(this);
        t->setObjectName(QLatin1String(name));
        t->setInterval(interval);
        t->setSingleShot(singleShot);
        connect(t, &QTimer::timeout, this, slot);
        return t;
    };
    Timer2 = timer("Timer2", 1000, false, &TForm1::Timer2Timer);
    Timer3 = timer("Timer3", 1, true, &TForm1::Timer3Timer);
    Timer4 = timer("Timer4", 1, false, &TForm1::Timer4Timer);
    Timer6 = timer("Timer6", 3000, false, &TForm1::Timer6Timer);
    Timer6->setTimerType(Qt::PreciseTimer);  // polls keep their interval exactly
    Timer7 = timer("Timer7", 1, true, &TForm1::Timer7Timer);
}

QString TForm1::panelText(int panel) const
{
    if (panel < 0 || panel >= static_cast<int>(StatusPanels.size()))
        return {};
    return StatusPanels[panel]->text();
}

void TForm1::setPanelText(int panel, const QString& text)
{
    if (panel < 0 || panel >= static_cast<int>(StatusPanels.size()))
        return;
    if (StatusPanels[panel]->text() != text)
        StatusPanels[panel]->setText(text);
}

void TForm1::closeWindow()
{
    close();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // The close box ends the program: no conversation log is written.
    for (QTimer* t : {Timer2, Timer3, Timer4, Timer6, Timer7})
        t->stop();
    refreshActive_ = false;
    // Hidden or not, the auxiliary windows must not keep the program alive.
    if (form2_)
        form2_->hide();
    if (form3_)
        form3_->hide();
    event->accept();
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (centred_)
        return;
    centred_ = true;
    centreOnDesktop();
}

void TForm1::centreOnDesktop()
{
    if (const QScreen* s = screen()) {
        const QRect desk = s->availableGeometry();
        const QSize frame = frameGeometry().size();
        move(desk.x() + (desk.width() - frame.width()) / 2, desk.y() + (desk.height() - frame.height()) / 2);
    }
}

void TForm1::setMark(QAction* item, bool on)
{
    if (!item)
        return;
    if (!item->isCheckable())
        item->setCheckable(true);
    item->setChecked(on);
}

void TForm1::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        requestRefresh();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // The input line would take Ctrl+Z (its own undo) before the window's
    // shortcut items see it; the shortcut items win.
    if (watched == Edit1 && event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        for (const QAction* a : actions()) {
            if (a->shortcuts().contains(pressed)) {
                event->ignore();
                return true;
            }
        }
    }
    // Ctrl+C copies what is selected in the dialogue view while the input
    // line, which holds the focus, has nothing selected of its own.
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy) && !Edit1->hasSelectedText() && RichEdit1->hasSelection()) {
            RichEdit1->copy();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
