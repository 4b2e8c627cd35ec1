// Colours, fonts, the reset and the full-screen layout. Nothing here is
// saved: every run starts with the window's design values.
#include <QAction>
#include <QFrame>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QResizeEvent>
#include <QStatusBar>
#include <QToolButton>
#include <QVariant>
#include <algorithm>
#include <array>
#include <cmath>

#include "aux_windows/form2.h"
#include "aux_windows/form3.h"
#include "main_window/dialogue_view.h"
#include "main_window/form1.h"

namespace {

const QColor kSilver(192, 192, 192);
const QColor kBlack(0, 0, 0);

// Where the window keeps its fixed size while the full-screen layout is in force.
constexpr const char* kNormalMinSize = "tarselNormalMinimumSize";
constexpr const char* kNormalMaxSize = "tarselNormalMaximumSize";

void setRoleColor(QWidget* widget, QPalette::ColorRole role, const QColor& color)
{
    QPalette p = widget->palette();
    p.setColor(role, color);
    widget->setPalette(p);
}

// Puts back the size limits a widget had before the full-screen layout.
void restoreSizeLimits(QWidget* widget)
{
    const QVariant minSize = widget->property(kNormalMinSize);
    const QVariant maxSize = widget->property(kNormalMaxSize);
    if (!minSize.isValid() || !maxSize.isValid())
        return;
    widget->setMinimumSize(minSize.toSize());
    widget->setMaximumSize(maxSize.toSize());
    widget->setProperty(kNormalMinSize, QVariant());
    widget->setProperty(kNormalMaxSize, QVariant());
}

// Keeps a bar along the bottom edge of its parent, full width, whatever
// size the parent takes.
class BottomEdge : public QObject {
public:
    BottomEdge(QWidget* parent, QWidget* bar) : QObject(parent), bar_(bar)
    {
        setObjectName(QStringLiteral("tarselBottomEdge"));
        parent->installEventFilter(this);
        place(parent->size());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && bar_)
            place(static_cast<QResizeEvent*>(event)->size());
        return QObject::eventFilter(watched, event);
    }

private:
    void place(const QSize& area)
    {
        bar_->setGeometry(0, area.height() - bar_->height(), area.width(), bar_->height());
    }

    QPointer<QWidget> bar_;
};

void keepOnBottomEdge(QWidget* area, QWidget* bar)
{
    if (bar && !area->findChild<QObject*>(QStringLiteral("tarselBottomEdge"), Qt::FindDirectChildrenOnly))
        new BottomEdge(area, bar);
}

// The style of a font: weight, slant, underline and strike-out.
void copyStyle(QFont& to, const QFont& from)
{
    to.setWeight(from.weight());
    to.setItalic(from.italic());
    to.setUnderline(from.underline());
    to.setStrikeOut(from.strikeOut());
}

// One layout of the main window: the numbers that differ between the two.
struct Layout {
    int tab1Width, tab1Height;
    int viewWidth, viewHeight;
    int tab2Width, tab2Top;
    int sayLeft, layoutLeft, undoLeft;
    int inputWidth;
};

constexpr Layout kFullScreen{799, 507, 793, 499, 799, 507, 710, 667, 640, 635};
constexpr Layout kNormal{588, 313, 581, 305, 585, 312, 496, 453, 426, 422};

}  // namespace

// ---- colours ---------------------------------------------------------------

namespace {

// Where a confirmed colour goes.
using Paint = void (*)(TForm1&, const QColor&);

void paintWindow(TForm1& w, const QColor& c)
{
    w.setWindowBackground(c);
}

void paintView(TForm1& w, const QColor& c)
{
    setRoleColor(w.RichEdit1, QPalette::Base, c);
}

void paintInput(TForm1& w, const QColor& c)
{
    setRoleColor(w.Edit1, QPalette::Base, c);
}

void paintInputText(TForm1& w, const QColor& c)
{
    setRoleColor(w.Edit1, QPalette::Text, c);
}

void paintSayCaption(TForm1& w, const QColor& c)
{
    w.setCaptionColor(w.SpeedButton1, c);
}

void paintUndoCaption(TForm1& w, const QColor& c)
{
    w.setCaptionColor(w.SpeedButton2, c);
}

void paintLayoutCaption(TForm1& w, const QColor& c)
{
    w.setCaptionColor(w.SpeedButton3, c);
}

// The user's and the bot's lines: the current text colour changes at once.
void paintCurrentText(TForm1& w, const QColor& c)
{
    w.RichEdit1->setCurrentColor(c);
}

// A colour item: the picker it opens and what it paints. The picker opens
// once for each paint, in order; a cancel skips only that paint.
struct ColourItem {
    tarsel::gui::ColorDialog TForm1::*dialog;
    std::array<Paint, 3> paints;  // unused places are null
};

constexpr ColourItem kWindowBackground{&TForm1::ColorDialog1, {paintWindow}};
constexpr ColourItem kViewBackground{&TForm1::ColorDialog1, {paintView}};
constexpr ColourItem kInputBackground{&TForm1::ColorDialog1, {paintInput}};
constexpr ColourItem kButtonCaptions{&TForm1::ColorDialog1,
                                     {paintSayCaption, paintUndoCaption, paintLayoutCaption}};
constexpr ColourItem kUserLines{&TForm1::ColorDialog2, {paintCurrentText}};
constexpr ColourItem kBotLines{&TForm1::ColorDialog3, {paintCurrentText}};
constexpr ColourItem kInputText{&TForm1::ColorDialog1, {paintInputText}};

// Runs a colour item. The reset mark is cleared before any picker shows, so
// that a cancel leaves it cleared too.
void runColourItem(TForm1& w, const ColourItem& item)
{
    w.N13->setChecked(false);
    tarsel::gui::ColorDialog& dialog = w.*item.dialog;
    for (Paint paint : item.paints) {
        if (paint && dialog.Execute(&w))
            paint(w, dialog.Color);
    }
}

}  // namespace

void TForm1::N6Click()
{
    runColourItem(*this, kWindowBackground);
}

void TForm1::N21Click()
{
    runColourItem(*this, kViewBackground);
}

void TForm1::N16Click()
{
    runColourItem(*this, kInputBackground);
}

void TForm1::N9Click()
{
    runColourItem(*this, kButtonCaptions);
}

void TForm1::User1Click()
{
    runColourItem(*this, kUserLines);
}

void TForm1::Cpu1Click()
{
    runColourItem(*this, kBotLines);
}

void TForm1::Mystring2Click()
{
    runColourItem(*this, kInputText);
}

namespace {

// Relative luminance of a colour (0 black, 1 white), as contrast is measured.
double luminance(const QColor& c)
{
    const auto linear = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The grey nearest to the background that still stands out from it by the
// contrast a disabled caption needs: darker on a light background, lighter
// on a dark one.
QColor disabledCaption(const QColor& background)
{
    // 3:1 at least where a stroke is drawn in full; the smoothed edges of
    // thin letters at 8 points come out a little fainter than the colour.
    constexpr double kContrast = 3.6;
    const QColor darker = [&] {
        for (int v = 255; v >= 0; --v) {
            const QColor grey(v, v, v);
            if (contrast(grey, background) >= kContrast && luminance(grey) <= luminance(background))
                return grey;
        }
        return QColor(Qt::black);
    }();
    if (contrast(darker, background) >= kContrast)
        return darker;
    for (int v = 0; v <= 255; ++v) {
        const QColor grey(v, v, v);
        if (contrast(grey, background) >= kContrast && luminance(grey) >= luminance(background))
            return grey;
    }
    return QColor(Qt::white);
}

}  // namespace

void TForm1::setWindowBackground(const QColor& color)
{
    setRoleColor(this, QPalette::Window, color);
    updateDisabledCaptions();
}

void TForm1::setCaptionColor(QToolButton* button, const QColor& color)
{
    QPalette p = button->palette();
    p.setColor(QPalette::Active, QPalette::ButtonText, color);
    p.setColor(QPalette::Inactive, QPalette::ButtonText, color);
    p.setColor(QPalette::Disabled, QPalette::ButtonText,
               disabledCaption(palette().color(QPalette::Active, QPalette::Window)));
    button->setPalette(p);
}

void TForm1::updateDisabledCaptions()
{
    const QColor disabled = disabledCaption(palette().color(QPalette::Active, QPalette::Window));
    for (QToolButton* button : {SpeedButton1, SpeedButton2, SpeedButton3}) {
        if (!button)
            continue;
        QPalette p = button->palette();
        p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
        button->setPalette(p);
    }
}

// ---- fonts -----------------------------------------------------------------

void TForm1::User2Click()
{
    setMark(N13, false);
    if (FontDialog1.Execute(this))
        RichEdit1->setCurrentFontName(FontDialog1.Font.family());
    // Confirmed or not, the size and style follow the stored font.
    RichEdit1->setCurrentFontSizeAndStyle(FontDialog1.Font);
}

void TForm1::Cpu2Click()
{
    setMark(N13, false);
    if (FontDialog2.Execute(this))
        RichEdit1->setCurrentFontName(FontDialog2.Font.family());
    RichEdit1->setCurrentFontSizeAndStyle(FontDialog2.Font);
}

void TForm1::Mystring1Click()
{
    setMark(N13, false);
    QFont font = Edit1->font();
    if (FontDialog3.Execute(this))
        font.setFamily(FontDialog3.Font.family());
    // Confirmed or not, the style follows the stored font; size and colour stay.
    copyStyle(font, FontDialog3.Font);
    Edit1->setFont(font);
}

// ---- reset -----------------------------------------------------------------

void TForm1::N13Click()
{
    setMark(N13, true);

    setWindowBackground(kSilver);
    setRoleColor(RichEdit1, QPalette::Base, kSilver);
    setRoleColor(Edit1, QPalette::Base, kSilver);

    setRoleColor(Edit1, QPalette::Text, kBlack);

    // The style becomes bold and nothing else.
    QFont input = Edit1->font();
    input.setWeight(QFont::Bold);
    input.setItalic(false);
    input.setUnderline(false);
    input.setStrikeOut(false);
    Edit1->setFont(input);

    for (QToolButton* button : {SpeedButton1, SpeedButton2, SpeedButton3})
        setCaptionColor(button, kBlack);

    ColorDialog1.Color = kBlack;
    ColorDialog2.Color = kBlack;
    ColorDialog3.Color = kBlack;

    FontDialog1.Font = tarsel::gui::default_font();
    FontDialog2.Font = tarsel::gui::default_font();
    // The input line's picker gets the name and size back but keeps its style.
    QFont inputPicker = tarsel::gui::default_font();
    copyStyle(inputPicker, FontDialog3.Font);
    FontDialog3.Font = inputPicker;

    if (form2_)
        form2_->resetFields();
    if (form3_)
        form3_->setWindowHeight(179);
}

// ---- full screen -----------------------------------------------------------

bool TForm1::fullScreenLayout() const
{
    return N40 && N40->isChecked();
}

void TForm1::N40Click()
{
    applyLayout(!fullScreenLayout());
}

void TForm1::applyLayout(bool fullScreen)
{
    const Layout& l = fullScreen ? kFullScreen : kNormal;

    setMark(N40, fullScreen);
    if (fullScreen) {
        N40->setText(QStringLiteral("Normal"));
    } else {
        // The access key is gone from the first return on.
        N40->setText(QStringLiteral("Full Screen"));
    }

    QWidget* client = centralWidget();
    if (fullScreen) {
        // The window and its client area are fixed-size in the normal
        // layout; let them grow, and keep the status bar on the bottom edge.
        if (!property(kNormalMinSize).isValid()) {
            setProperty(kNormalMinSize, minimumSize());
            setProperty(kNormalMaxSize, maximumSize());
            if (client) {
                client->setProperty(kNormalMinSize, client->minimumSize());
                client->setProperty(kNormalMaxSize, client->maximumSize());
            }
        }
        if (client) {
            client->setMinimumSize(0, 0);
            client->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            keepOnBottomEdge(client, StatusBar1);
        }
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        setWindowState((windowState() & ~(Qt::WindowMinimized | Qt::WindowFullScreen)) | Qt::WindowMaximized);
    } else {
        setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
        restoreSizeLimits(this);
        if (client)
            restoreSizeLimits(client);
    }

    TabControl1->resize(l.tab1Width, l.tab1Height);
    RichEdit1->resize(l.viewWidth, l.viewHeight);
    TabControl2->setGeometry(TabControl2->x(), l.tab2Top, l.tab2Width, TabControl2->height());
    SpeedButton1->move(l.sayLeft, SpeedButton1->y());
    SpeedButton3->move(l.layoutLeft, SpeedButton3->y());
    SpeedButton2->move(l.undoLeft, SpeedButton2->y());
    Edit1->resize(l.inputWidth, Edit1->height());
}
