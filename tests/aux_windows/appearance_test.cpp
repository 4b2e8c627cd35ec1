// Colours, fonts, the reset and the full-screen layout of the main window,
// and the pickers behind them.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QFontInfo>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "aux_test_support.h"
#include "aux_windows/font_picker.h"
#include "main_window/dialogue_view.h"

using auxtest::Harness;
using tarsel::gui::ColorDialog;
using tarsel::gui::FontDialog;

namespace {

// Silver and black are what the reset restores; kPicked is the colour the stub pickers answer
// with.
const QColor kSilver(192, 192, 192);
const QColor kBlack(0, 0, 0);
const QColor kPicked(200, 30, 60);

// One colour item: its handler, the dialog it opens and what a confirmed
// choice changes.
struct ColorItem {
    const char* name;
    // Called as (f.*handler)() on the form under test.
    void (TForm1::*handler)();
    // Member pointer to the dialog whose Color seeds the picker and receives a confirmed choice;
    // the first four items share ColorDialog1.
    ColorDialog TForm1::*dialog;
    // Reads back the colour the item changes. User1 and Cpu1 share currentLineColor, so colorItems
    // treats their two entries as one target.
    QColor (*target)(TForm1&);
};

QColor windowBackground(TForm1& f)
{
    return f.palette().color(QPalette::Window);
}
QColor viewBackground(TForm1& f)
{
    return f.RichEdit1->palette().color(QPalette::Base);
}
QColor inputBackground(TForm1& f)
{
    return f.Edit1->palette().color(QPalette::Base);
}
QColor inputText(TForm1& f)
{
    return f.Edit1->palette().color(QPalette::Text);
}
QColor currentLineColor(TForm1& f)
{
    return f.RichEdit1->currentColor();
}

// The row order fixes the indices that everyColour gives each target, and colorItems relies on
// those indices.
const std::vector<ColorItem> kColorItems{
    {"N6 window background", &TForm1::N6Click, &TForm1::ColorDialog1, windowBackground},
    {"N21 view background", &TForm1::N21Click, &TForm1::ColorDialog1, viewBackground},
    {"N16 input background", &TForm1::N16Click, &TForm1::ColorDialog1, inputBackground},
    {"Mystring2 input text", &TForm1::Mystring2Click, &TForm1::ColorDialog1, inputText},
    {"User1 user lines", &TForm1::User1Click, &TForm1::ColorDialog2, currentLineColor},
    {"Cpu1 bot lines", &TForm1::Cpu1Click, &TForm1::ColorDialog3, currentLineColor},
};

QColor captionColor(const QToolButton* b)
{
    return b->palette().color(QPalette::Active, QPalette::ButtonText);
}

// The targets of the colour items in table order, then the button captions
// and the two bars.
QList<QColor> everyColour(TForm1& f)
{
    // Eleven entries in a fixed order: six item targets, three button captions, then the menu bar
    // and the status bar.
    QList<QColor> colours;
    for (const ColorItem& item : kColorItems)
        colours << item.target(f);
    for (const QToolButton* b : {f.SpeedButton1, f.SpeedButton2, f.SpeedButton3})
        colours << captionColor(b);
    colours << f.menuBar()->palette().color(QPalette::Window)
            << f.StatusBar1->palette().color(QPalette::Window);
    return colours;
}

// Contrast of two colours as readability is measured (1:1 to 21:1).
double contrast(const QColor& a, const QColor& b)
{
    // Each channel is linearised, then weighted 0.2126/0.7152/0.0722. The ratio is (lighter +
    // 0.05) / (darker + 0.05), so black against white gives 1.05 / 0.05 = 21, and any colour
    // against itself gives 1.
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double v) {
            // Values at or below 0.04045 lie on the linear segment and are simply divided by
            // 12.92.
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Builds a font from a family, a point size, bold and italic; underline, strike-out and the rest
// keep QFont's defaults.
QFont font(const char* family, int points, bool bold, bool italic)
{
    QFont f(QString::fromLatin1(family));
    f.setPointSize(points);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// Geometry of the controls that the two layouts move.
struct LayoutNumbers {
    // The sizes of TabControl1 and the view, TabControl2's width and top, the left edges of the
    // three buttons, and the input line's width.
    QSize tab1, view;
    int tab2Width, tab2Top;
    int sayLeft, layoutLeft, undoLeft;
    int inputWidth;
};

// Only LayoutNumbers differs between the two layouts. The view and the input line stay at (3, 5),
// TabControl2 stays 30 high, and the buttons stay 22 high with widths 86, 43 and 27.
void checkLayout(TForm1& f, const LayoutNumbers& n)
{
    QCOMPARE(f.TabControl1->size(), n.tab1);
    QCOMPARE(f.RichEdit1->size(), n.view);
    QCOMPARE(f.RichEdit1->pos(), QPoint(3, 5));
    QCOMPARE(f.TabControl2->geometry(), QRect(0, n.tab2Top, n.tab2Width, 30));
    QCOMPARE(f.SpeedButton1->geometry(), QRect(n.sayLeft, 5, 86, 22));
    QCOMPARE(f.SpeedButton3->geometry(), QRect(n.layoutLeft, 5, 43, 22));
    QCOMPARE(f.SpeedButton2->geometry(), QRect(n.undoLeft, 5, 27, 22));
    QCOMPARE(f.Edit1->geometry(), QRect(3, 5, n.inputWidth, 21));
}

}  // namespace

class AppearanceTest : public QObject {
    Q_OBJECT
private slots:
    void colorItems_data();
    void colorItems();
    void buttonCaptionsAskThreeTimes();
    void lineFonts_data();
    void lineFonts();
    void inputLineFont();
    void fontPickerOffersNoEffectsAndKeepsItsLimits();
    void realPickersStartFromTheStoredValue();
    void windowPickersShowTheirSampleAndOfferWhatCanBeChosen();
    void resetRestoresEverything();
    void fullScreenTwice();
    void captionsFitTheirControls();
    void disabledButtonsLookDisabledAndStayReadable();
    void windowBackgroundLeavesMenuAndStatusBarsAlone();
};

// Two rows per item, named "<name> confirmed" and "<name> cancelled": twelve rows for the six
// items.
void AppearanceTest::colorItems_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<bool>("confirm");
    for (int i = 0; i < static_cast<int>(kColorItems.size()); ++i) {
        QTest::addRow("%s confirmed", kColorItems[i].name) << i << true;
        QTest::addRow("%s cancelled", kColorItems[i].name) << i << false;
    }
}

void AppearanceTest::colorItems()
{
    QFETCH(int, item);
    QFETCH(bool, confirm);
    const ColorItem& it = kColorItems[static_cast<std::size_t>(item)];
    Harness h;
    TForm1& f = *h.form1;
    ColorDialog& dialog = f.*(it.dialog);
    // The stored colour differs from every default, so the colour the stub is shown proves the
    // picker opened on the stored value.
    dialog.Color = QColor(10, 20, 30);
    const QColor before = it.target(f);
    // Snapshot taken before the handler runs, so every colour the handler should not touch can be
    // compared afterwards.
    const QList<QColor> others = everyColour(f);

    std::optional<QColor> shown;
    // Stands in for the picker: it records the colour the picker opens with and answers kPicked,
    // or nullopt for a cancel.
    ColorDialog::set_test_answer([&](const QColor& current) -> std::optional<QColor> {
        shown = current;
        return confirm ? std::optional<QColor>(kPicked) : std::nullopt;
    });
    (f.*(it.handler))();

    QCOMPARE(shown, std::optional<QColor>(QColor(10, 20, 30)));  // opens on its stored colour
    // A fresh window has N13 checked, as the end of fullScreenTwice shows; opening a colour picker
    // unchecks it.
    QVERIFY(!f.N13->isChecked());                                // cancelled or not
    QCOMPARE(dialog.Color, confirm ? kPicked : QColor(10, 20, 30));
    QCOMPARE(it.target(f), confirm ? kPicked : before);
    // Nothing else changed colour.
    const QList<QColor> after = everyColour(f);
    // On a confirm, every index that shares the item's target is skipped. Example: confirming
    // User1 (index 4) skips indices 4 and 5, since Cpu1 reads the same line colour, and compares
    // indices 0 to 3 and 6 to 10.
    for (qsizetype i = 0; i < after.size(); ++i) {
        const bool sameTarget = i < static_cast<qsizetype>(kColorItems.size()) &&
            kColorItems[static_cast<std::size_t>(i)].target == it.target;
        if (!confirm || !sameTarget)
            QCOMPARE(after[i], others[i]);
    }
}

void AppearanceTest::buttonCaptionsAskThreeTimes()
{
    Harness h;
    TForm1& f = *h.form1;
    const QColor sayBefore = captionColor(f.SpeedButton1);
    // N9Click opens the picker three times, once per button, and each call takes the next answer:
    // cancel, green, blue.
    std::vector<std::optional<QColor>> answers{std::nullopt, QColor(Qt::green), QColor(Qt::blue)};
    std::vector<QColor> shown;
    ColorDialog::set_test_answer([&](const QColor& current) {
        shown.push_back(current);
        const std::optional<QColor> a = answers.front();
        answers.erase(answers.begin());
        return a;
    });

    f.N9Click();

    QVERIFY(answers.empty());
    // The first two openings show black because the cancel stored nothing. The third shows green,
    // the second answer, because the three prompts share one stored colour.
    QCOMPARE(shown, (std::vector<QColor>{kBlack, kBlack, QColor(Qt::green)}));
    QCOMPARE(captionColor(f.SpeedButton1), sayBefore);
    QCOMPARE(captionColor(f.SpeedButton2), QColor(Qt::green));
    QCOMPARE(captionColor(f.SpeedButton3), QColor(Qt::blue));
    QVERIFY(!f.N13->isChecked());
}

void AppearanceTest::lineFonts_data()
{
    QTest::addColumn<bool>("bot");
    QTest::addColumn<bool>("confirm");
    // clang-format off
    QTest::newRow("User2 confirmed") << false << true;
    QTest::newRow("User2 cancelled") << false << false;
    QTest::newRow("Cpu2 confirmed") << true << true;
    QTest::newRow("Cpu2 cancelled") << true << false;
    // clang-format on
}

void AppearanceTest::lineFonts()
{
    QFETCH(bool, bot);
    QFETCH(bool, confirm);
    Harness h;
    TForm1& f = *h.form1;
    // The bot item works on FontDialog2 and the user item on FontDialog1.
    FontDialog& dialog = bot ? f.FontDialog2 : f.FontDialog1;
    // The stored font (12-point italic) and the view's current font differ in family, size and
    // style, so each checked attribute shows where it came from.
    dialog.Font = font("DejaVu Sans", 12, false, true);
    f.RichEdit1->setCurrentFont(font("DejaVu Sans Mono", 9, false, false));
    // Read back from the view, so the cancelled case compares against the family the view itself
    // reports.
    const QString familyBefore = f.RichEdit1->currentFont().family();

    FontDialog::set_test_answer([&](const QFont&) -> std::optional<QFont> {
        if (!confirm)
            return std::nullopt;
        return font("DejaVu Serif", 14, true, false);
    });
    (f.*(bot ? &TForm1::Cpu2Click : &TForm1::User2Click))();

    QVERIFY(!f.N13->isChecked());
    const QFont current = f.RichEdit1->currentFont();
    // Confirmed or not, the size and style follow the stored font.
    QCOMPARE(current.pointSize(), dialog.Font.pointSize());
    QCOMPARE(current.bold(), dialog.Font.bold());
    QCOMPARE(current.italic(), dialog.Font.italic());
    if (confirm) {
        QCOMPARE(dialog.Font.family(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(current.family(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(current.pointSize(), 14);
        QVERIFY(current.bold());
    } else {
        QCOMPARE(dialog.Font.family(), QStringLiteral("DejaVu Sans"));
        QCOMPARE(current.family(), familyBefore);
        QCOMPARE(current.pointSize(), 12);
        QVERIFY(current.italic());
    }
}

void AppearanceTest::inputLineFont()
{
    Harness h;
    TForm1& f = *h.form1;
    const QFont before = f.Edit1->font();

    // The window's picker is limited to 8 from the start, not only by the item.
    FontDialog::set_test_answer(
        [](const QFont&) { return std::optional<QFont>(font("DejaVu Serif", 14, false, false)); });
    // Calling Execute directly already clamps the answer of 14 points to 8, without going through
    // the menu item.
    QVERIFY(f.FontDialog3.Execute(&f));
    QCOMPARE(f.FontDialog3.Font.pointSize(), 8);

    // Cancelled: only the style follows the stored font.
    f.FontDialog3.Font = font("DejaVu Serif", 8, true, true);
    FontDialog::set_test_answer([](const QFont&) { return std::optional<QFont>(); });
    f.Mystring1Click();
    QVERIFY(!f.N13->isChecked());
    QCOMPARE(f.Edit1->font().family(), before.family());
    QVERIFY(f.Edit1->font().bold());
    QVERIFY(f.Edit1->font().italic());

    // Confirmed: the name as well, but never the size (the picker offers 8 only).
    FontDialog::set_test_answer(
        [](const QFont&) { return std::optional<QFont>(font("DejaVu Sans Mono", 20, false, false)); });
    f.Mystring1Click();
    QCOMPARE(f.FontDialog3.Font.pointSize(), 8);
    QCOMPARE(f.Edit1->font().family(), QStringLiteral("DejaVu Sans Mono"));
    // The input line keeps its own size even though the picker's font is 8 points.
    QCOMPARE(f.Edit1->font().pointSize(), before.pointSize());
    // The confirmed answer is neither bold nor italic, so both styles are cleared.
    QVERIFY(!f.Edit1->font().bold());
    QVERIFY(!f.Edit1->font().italic());
}

void AppearanceTest::fontPickerOffersNoEffectsAndKeepsItsLimits()
{
    Harness h;  // clears the answers at its end
    FontDialog limited;
    // With limits 10 to 12, an answer of 20 points becomes 12 and one of 6 becomes 10. The
    // unlimited picker keeps 36. Underline and strike-out are dropped, while bold is kept.
    limited.MinFontSize = 10;
    limited.MaxFontSize = 12;
    QFont answer = font("DejaVu Serif", 20, true, false);
    answer.setUnderline(true);
    answer.setStrikeOut(true);
    FontDialog::set_test_answer([&](const QFont&) { return std::optional<QFont>(answer); });

    QVERIFY(limited.Execute(nullptr));
    QCOMPARE(limited.Font.pointSize(), 12);
    QVERIFY(!limited.Font.underline());
    QVERIFY(!limited.Font.strikeOut());
    QVERIFY(limited.Font.bold());

    answer.setPointSize(6);
    QVERIFY(limited.Execute(nullptr));
    QCOMPARE(limited.Font.pointSize(), 10);

    FontDialog unlimited;
    answer.setPointSize(36);
    QVERIFY(unlimited.Execute(nullptr));
    QCOMPARE(unlimited.Font.pointSize(), 36);

    // Cancel keeps the stored font.
    FontDialog::set_test_answer([](const QFont&) { return std::optional<QFont>(); });
    // Execute returns false on a cancel and leaves Font as it was.
    QVERIFY(!unlimited.Execute(nullptr));
    QCOMPARE(unlimited.Font.pointSize(), 36);
}

void AppearanceTest::realPickersStartFromTheStoredValue()
{
    // The toolkit's own dialogs, answered as soon as they are up.
    ColorDialog colors;
    colors.Color = QColor(1, 2, 3);
    std::optional<QColor> opened;
    // The zero-delay timer fires once the modal dialog's own event loop is running, so the active
    // modal widget is the dialog. If it is not a QColorDialog, the lambda does nothing and the
    // comparisons below fail.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        if (!d)
            return;
        opened = d->currentColor();
        d->setCurrentColor(kPicked);
        d->accept();
    });
    QVERIFY(colors.Execute(nullptr));
    QCOMPARE(opened, std::optional<QColor>(QColor(1, 2, 3)));
    QCOMPARE(colors.Color, kPicked);

    FontDialog fonts;
    fonts.Font = font("DejaVu Serif", 11, true, false);
    const QFont stored = fonts.Font;
    QString family, style, size, sampleFamily;
    qsizetype effectBoxes = -1;
    // The lambda records the family, style and size fields, the sample's family and the number of
    // check boxes. It then types a new family and rejects, so Font must come back unchanged.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<tarsel::gui::FontPicker*>(QApplication::activeModalWidget());
        if (!d)
            return;
        family = d->familyEdit()->text();
        style = d->styles()->currentItem()->text();
        size = d->sizeEdit()->text();
        sampleFamily = QFontInfo(d->sample()->font()).family();
        effectBoxes = d->findChildren<QCheckBox*>().size();
        d->familyEdit()->setText(QStringLiteral("DejaVu Sans"));
        d->reject();
    });
    QVERIFY(!fonts.Execute(nullptr));
    QCOMPARE(family, QStringLiteral("DejaVu Serif"));
    // A bold, upright 11-point font is shown with the bold style name.
    QCOMPARE(style, QStringLiteral("Полужирный"));
    QCOMPARE(size, QStringLiteral("11"));
    QCOMPARE(sampleFamily, QStringLiteral("DejaVu Serif"));
    QCOMPARE(effectBoxes, qsizetype{0});  // no effects offered
    QCOMPARE(fonts.Font, stored);
}

// The three pickers as the window opens them: each shows a sample of its
// font; typing a family name keeps the chosen style; the input line's offers
// size 8 alone.
void AppearanceTest::windowPickersShowTheirSampleAndOfferWhatCanBeChosen()
{
    Harness h;
    TForm1& f = *h.form1;
    // FontDialog2 is made bold italic, so at least one of the three pickers opens with a style
    // other than regular.
    f.FontDialog2.Font.setBold(true);
    f.FontDialog2.Font.setItalic(true);
    struct Seen {
        QString sampleText, sampleFamily;
        QStringList sizes;
        bool sizeTypable = false;
        QString styleAfterTyping;
    };
    for (tarsel::gui::FontDialog* dialog : {&f.FontDialog1, &f.FontDialog2, &f.FontDialog3}) {
        const QFont before = dialog->Font;
        Seen seen;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<tarsel::gui::FontPicker*>(QApplication::activeModalWidget());
            if (!d)
                return;
            seen.sampleText = d->sample()->text();
            seen.sampleFamily = QFontInfo(d->sample()->font()).family();
            for (int i = 0; i < d->sizes()->count(); ++i)
                seen.sizes << d->sizes()->item(i)->text();
            seen.sizeTypable = !d->sizeEdit()->isReadOnly();
            // A family name typed key by key.
            d->familyEdit()->selectAll();
            QTest::keyClicks(d->familyEdit(), QStringLiteral("Liberation Serif"));
            seen.styleAfterTyping = d->styles()->currentItem()->text();
            d->accept();
        });
        QVERIFY(dialog->Execute(&f));
        QVERIFY(!seen.sampleText.isEmpty());
        // "MS Sans Serif" is shown in the face that stands in for it.
        QCOMPARE(seen.sampleFamily, QStringLiteral("Liberation Sans"));
        // Typing a family must keep the style the picker opened with.
        const QString style = before.bold() ? QStringLiteral("Полужирный курсив") : QStringLiteral("Обычный");
        QCOMPARE(seen.styleAfterTyping, style);
        QCOMPARE(dialog->Font.family(), QStringLiteral("Liberation Serif"));
        QCOMPARE(dialog->Font.bold(), before.bold());
        QCOMPARE(dialog->Font.italic(), before.italic());
        if (dialog == &f.FontDialog3) {
            // The input line's picker lists only size 8, and its size field is read-only; the
            // other two list more than ten sizes that can also be typed.
            QCOMPARE(seen.sizes, QStringList{QStringLiteral("8")});
            QVERIFY(!seen.sizeTypable);
        } else {
            QVERIFY(seen.sizes.size() > 10);
            QVERIFY(seen.sizeTypable);
        }
    }
}

void AppearanceTest::resetRestoresEverything()
{
    Harness h;
    TForm1& f = *h.form1;
    // Every picker confirms, so each handler below changes something and N13 ends up unchecked.
    ColorDialog::set_test_answer([](const QColor&) { return std::optional<QColor>(kPicked); });
    FontDialog::set_test_answer(
        [](const QFont&) { return std::optional<QFont>(font("DejaVu Serif", 8, true, true)); });
    for (auto handler : {&TForm1::N6Click, &TForm1::N21Click, &TForm1::N16Click, &TForm1::N9Click,
                         &TForm1::Mystring2Click, &TForm1::User1Click, &TForm1::Cpu1Click,
                         &TForm1::User2Click, &TForm1::Cpu2Click, &TForm1::Mystring1Click})
        (f.*handler)();
    // The settings and About windows are changed too, to show that the reset reaches them as well.
    h.form2->Edit1->setText(QStringLiteral("/tmp/elsewhere"));
    h.form2->SpinEdit1->setValue(5);
    h.form3->setWindowHeight(327);
    const QString inputFamily = f.Edit1->font().family();
    QVERIFY(!f.N13->isChecked());

    // The reset goes through the menu action here; windowBackgroundLeavesMenuAndStatusBarsAlone
    // calls N13Click directly.
    f.N13->trigger();  // from the menu

    QVERIFY(f.N13->isChecked());
    QCOMPARE(windowBackground(f), kSilver);
    QCOMPARE(viewBackground(f), kSilver);
    QCOMPARE(inputBackground(f), kSilver);
    QCOMPARE(inputText(f), kBlack);
    // After the reset the input line is bold, not italic, and keeps the family it had.
    QVERIFY(f.Edit1->font().bold());
    QVERIFY(!f.Edit1->font().italic());               // bold is the whole style
    QCOMPARE(f.Edit1->font().family(), inputFamily);  // the name stays
    for (const QToolButton* b : {f.SpeedButton1, f.SpeedButton2, f.SpeedButton3})
        QCOMPARE(captionColor(b), kBlack);
    for (const ColorDialog* d : {&f.ColorDialog1, &f.ColorDialog2, &f.ColorDialog3})
        QCOMPARE(d->Color, kBlack);
    const QFont design = tarsel::gui::default_font();
    for (const FontDialog* d : {&f.FontDialog1, &f.FontDialog2}) {
        QCOMPARE(d->Font.family(), design.family());
        QCOMPARE(d->Font.pointSize(), 8);
        QVERIFY(!d->Font.bold());
        QVERIFY(!d->Font.italic());
    }
    // The input line's picker keeps its style.
    QCOMPARE(f.FontDialog3.Font.family(), design.family());
    QCOMPARE(f.FontDialog3.Font.pointSize(), 8);
    QVERIFY(f.FontDialog3.Font.bold());
    QVERIFY(f.FontDialog3.Font.italic());
    // The reset restores the default path and the interval of 1000.
    QCOMPARE(h.form2->Edit1->text(), QStringLiteral("D:\\Txt.Dat"));
    QCOMPARE(h.form2->SpinEdit1->value(), 1000);
    QCOMPARE(h.form3->windowHeight(), 179);
    // Not touched: the view's current attributes.
    QCOMPARE(f.RichEdit1->currentColor(), kPicked);
    QCOMPARE(f.RichEdit1->currentFont().family(), QStringLiteral("DejaVu Serif"));
}

void AppearanceTest::fullScreenTwice()
{
    Harness h;
    TForm1& f = *h.form1;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // The buttons sit edge to edge. In the normal layout the layout button starts at 496 − 43 =
    // 453 and the undo button at 453 − 27 = 426; the full layout keeps the same steps, 710, 667,
    // 640.
    const LayoutNumbers normal{{588, 313}, {581, 305}, 585, 312, 496, 453, 426, 422};
    const LayoutNumbers full{{799, 507}, {793, 499}, 799, 507, 710, 667, 640, 635};
    const QSize designSize = f.size();
    // In the normal layout the window has a fixed size: its minimum and maximum are equal.
    QVERIFY(f.minimumSize() == f.maximumSize());
    checkLayout(f, normal);
    QVERIFY(!f.fullScreenLayout());
    QCOMPARE(f.N40->text(), QStringLiteral("&Full Screen"));

    f.N40->trigger();  // from the menu
    QVERIFY(f.fullScreenLayout());
    QVERIFY(f.N40->isChecked());
    QCOMPARE(f.N40->text(), QStringLiteral("Normal"));
    QVERIFY(f.windowState() & Qt::WindowMaximized);
    checkLayout(f, full);
    // QTRY is used because the window manager applies the maximised size asynchronously.
    QTRY_VERIFY(f.width() > designSize.width());
    // The status bar follows the bottom edge of the grown window.
    QWidget* client = f.centralWidget();
    // The status bar's last row is the client area's last pixel row.
    QTRY_COMPARE(f.StatusBar1->geometry().bottom(), client->height() - 1);

    f.N40->trigger();  // the item is checkable now
    QVERIFY(!f.fullScreenLayout());
    QCOMPARE(f.N40->text(), QStringLiteral("Full Screen"));  // no access key from now on
    QVERIFY(!(f.windowState() & Qt::WindowMaximized));
    checkLayout(f, normal);
    QTRY_COMPARE(f.size(), designSize);
    QCOMPARE(f.minimumSize(), designSize);
    QCOMPARE(f.maximumSize(), designSize);
    // Back in the normal layout, the status bar returns to its design place and size.
    QCOMPARE(f.StatusBar1->geometry(), QRect(0, 342, 587, 19));

    // Calling the handler directly toggles the layout just as the menu action does.
    f.N40Click();
    QCOMPARE(f.N40->text(), QStringLiteral("Normal"));
    checkLayout(f, full);
    f.N40Click();
    QCOMPARE(f.N40->text(), QStringLiteral("Full Screen"));
    checkLayout(f, normal);
    QVERIFY(f.N13->isChecked());  // the layout is no colour or font setting
}

// Every caption of the design is whole at the design's sizes, with the font
// that stands in for "MS Sans Serif".
void AppearanceTest::captionsFitTheirControls()
{
    Harness h;
    TForm1& f = *h.form1;
    f.show();
    h.form2->show();
    h.form3->show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // Room for text in each kind of control, as the style draws it.
    const auto room = [](QWidget* w) {
        if (auto* box = qobject_cast<QGroupBox*>(w)) {
            QStyleOptionGroupBox option;
            option.initFrom(box);
            option.text = box->title();
            option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
            return box->style()
                ->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, box)
                .width();
        }
        if (qobject_cast<QPushButton*>(w))
            return w->width() - 2 * w->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w);
        if (auto* label = qobject_cast<QLabel*>(w))
            return label->contentsRect().width() - 2 * label->margin();
        return w->contentsRect().width() - 4;  // a flat button: its edges
    };
    struct Caption {
        QWidget* control;
        QString text;
    };
    // The worst cases are listed, among them the loaded-phrase count at seven digits.
    const std::vector<Caption> captions{
        {f.StatusPanels[0], QStringLiteral("Идёт загрузка подождите...")},
        {f.StatusPanels[0], QStringLiteral("Загрузка окончена")},
        {f.StatusPanels[1], QStringLiteral("Загружено фраз выученных программой: 1000000")},
        {f.StatusPanels[2], QStringLiteral("Режим Cpu\\User")},
        {f.SpeedButton1, QStringLiteral("Сказать")},
        {f.SpeedButton2, QStringLiteral("<")},
        {f.SpeedButton3, QStringLiteral("E/R")},
        {h.form2->GroupBox1, QStringLiteral("Путь файла:")},
        {h.form2->GroupBox2, QStringLiteral("Интервал (сек.):")},
        {h.form2->Button1, QStringLiteral("Хорошо")},
        {h.form2->Button2, QStringLiteral("Отмена")},
        {h.form3->Button1, QStringLiteral("История")},
    };
    for (const Caption& c : captions) {
        // Measured in the control's own font, as it would be drawn.
        const int width = QFontMetrics(c.control->font()).horizontalAdvance(c.text);
        QVERIFY2(
            width <= room(c.control),
            qPrintable(QStringLiteral("%1: %2 of %3 pixels").arg(c.text).arg(width).arg(room(c.control))));
    }
}

void AppearanceTest::disabledButtonsLookDisabledAndStayReadable()
{
    Harness h;
    TForm1& f = *h.form1;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // Each button must start disabled. Its disabled and enabled images must differ, and the
    // disabled caption colour, and then its strongest drawn pixel, must reach a contrast of 3
    // against the background.
    const auto check = [&](const QColor& background) {
        for (QToolButton* b : {f.SpeedButton1, f.SpeedButton2, f.SpeedButton3}) {
            const QString name = b->text() + QStringLiteral(" on ") + background.name();
            QVERIFY2(!b->isEnabled(), qPrintable(name));  // as at start
            const QImage off = b->grab().toImage();
            b->setEnabled(true);
            const QImage on = b->grab().toImage();
            b->setEnabled(false);
            QVERIFY2(off != on, qPrintable(name));
            QVERIFY2(contrast(b->palette().color(QPalette::Disabled, QPalette::ButtonText), background) >=
                         3.0,
                     qPrintable(name));
            if (b == f.SpeedButton2)
                continue;  // "<" is all slanted strokes: no pixel of it is drawn in full
            // The caption as drawn: its strongest pixel against the background.
            const QColor back = off.pixelColor(1, 1);
            QCOMPARE(back, background);
            // The search starts at 1, the lowest possible ratio.
            double strongest = 1;
            for (int y = 0; y < off.height(); ++y)
                for (int x = 0; x < off.width(); ++x)
                    strongest = std::max(strongest, contrast(off.pixelColor(x, y), back));
            QVERIFY2(strongest >= 3.0, qPrintable(name + QStringLiteral(": %1").arg(strongest)));
        }
    };
    check(kSilver);
    // Also on a background the user chose.
    for (const QColor picked : {QColor(20, 20, 60), QColor(250, 250, 250), QColor(128, 128, 128)}) {
        ColorDialog::set_test_answer([&](const QColor&) { return std::optional<QColor>(picked); });
        f.N6Click();
        check(picked);
    }
}

void AppearanceTest::windowBackgroundLeavesMenuAndStatusBarsAlone()
{
    Harness h;
    TForm1& f = *h.form1;
    const QColor menuBefore = f.menuBar()->palette().color(QPalette::Window);
    const QColor statusBefore = f.StatusBar1->palette().color(QPalette::Window);
    ColorDialog::set_test_answer([](const QColor&) { return std::optional<QColor>(kPicked); });
    f.N6Click();
    // The window and its two frames...
    for (QWidget* w : {static_cast<QWidget*>(&f), static_cast<QWidget*>(f.TabControl1),
                       static_cast<QWidget*>(f.TabControl2)})
        QCOMPARE(w->palette().color(QPalette::Window), kPicked);
    // ...and not the bars, which keep the system's colours.
    QCOMPARE(f.menuBar()->palette().color(QPalette::Window), menuBefore);
    // Before any change, each bar's colour equals the application palette for that widget.
    QCOMPARE(menuBefore, QApplication::palette(f.menuBar()).color(QPalette::Window));
    QCOMPARE(f.StatusBar1->palette().color(QPalette::Window), statusBefore);
    QCOMPARE(statusBefore, QApplication::palette(f.StatusBar1).color(QPalette::Window));
    for (const QLabel* panel : f.StatusPanels)
        QCOMPARE(panel->palette().color(QPalette::Window), statusBefore);
    // After the reset, the window is silver again and the menu bar is still untouched.
    f.N13Click();
    QCOMPARE(f.palette().color(QPalette::Window), kSilver);
    QCOMPARE(f.menuBar()->palette().color(QPalette::Window), menuBefore);
}

QTEST_MAIN(AppearanceTest)
#include "appearance_test.moc"
