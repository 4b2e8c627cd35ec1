// The About window: opening, the history text and its heights, closing.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "aux_test_support.h"

using auxtest::cp;
using auxtest::Harness;

class AboutWindowTest : public QObject {
    Q_OBJECT
private slots:
    void opensOverADisabledMainWindow();
    void historyShowsAndHides();
    void missingHistoryFileChangesNothing();
    void closes_data();
    void closes();
    void pictureClickIsNotABannerClick();
};

void AboutWindowTest::opensOverADisabledMainWindow()
{
    Harness h;
    h.form1->show();
    // The height is set to the history-open value first, so the 179 checked below shows that
    // opening the window hides the history rather than merely keeping a default height.
    h.form3->setWindowHeight(327);

    h.form1->N12Click();

    QVERIFY(!h.form1->refreshActive());
    QVERIFY(!h.form1->isEnabled());
    QVERIFY(h.form3->isVisible());
    QVERIFY(h.form3->isEnabled());
    QVERIFY(h.form3->Button1->isEnabled());
    QCOMPARE(h.form3->windowHeight(), 179);  // every opening hides the history
    QCOMPARE(h.form3->windowTitle(), QStringLiteral("О программе"));
    QCOMPARE(h.form3->SpeedButton1->text(), QStringLiteral("                          ВЕРСИЯ: 1.9.0.1"));
    QVERIFY(!h.form3->QRImage1->pixmap().isNull());
}

void AboutWindowTest::historyShowsAndHides()
{
    Harness h;
    // The file mixes CRLF and bare LF breaks. The memo is expected to show single breaks and no
    // trailing one, so both forms become one line break and the final break is dropped.
    auxtest::writeBytes(h.root() / "ReadMe.Txt", cp("Версия 1.9\r\nИстория\nпоследняя строка\r\n"));
    h.form1->show();
    h.form1->N12Click();
    TForm3& about = *h.form3;

    QTest::mouseClick(about.Button1, Qt::LeftButton);
    QCOMPARE(about.windowHeight(), 327);
    QCOMPARE(about.Memo1->toPlainText(), QStringLiteral("Версия 1.9\nИстория\nпоследняя строка"));
    // The whole window, frame included, is that high, and its client area
    // reaches below the history frame.
    QCOMPARE(about.frameGeometry().height(), 327);
    // height() is the client area, which is shorter than the 327-pixel frame; the check only needs
    // it to extend past the bottom of the history frame.
    QVERIFY(about.height() > about.TabControl2->geometry().bottom());

    QTest::mouseClick(about.Button1, Qt::LeftButton);
    QCOMPARE(about.windowHeight(), 179);
    QCOMPARE(about.frameGeometry().height(), 179);

    // Every click loads the file again.
    auxtest::writeBytes(h.root() / "ReadMe.Txt", cp("новый текст\r\n"));
    QTest::mouseClick(about.Button1, Qt::LeftButton);
    QCOMPARE(about.windowHeight(), 327);
    QCOMPARE(about.Memo1->toPlainText(), QStringLiteral("новый текст"));

    // Any other height only grows by one.
    about.setWindowHeight(200);
    QTest::mouseClick(about.Button1, Qt::LeftButton);
    QCOMPARE(about.windowHeight(), 201);
    // None of the clicks above brought up a message box.
    QVERIFY(h.boxes.empty());
}

void AboutWindowTest::missingHistoryFileChangesNothing()
{
    Harness h;
    auxtest::writeBytes(h.root() / "ReadMe.Txt", cp("старый текст\r\n"));
    h.form1->N12Click();
    h.form3->Button1Click();
    QCOMPARE(h.form3->windowHeight(), 327);
    std::filesystem::remove(h.root() / "ReadMe.Txt");

    // With the file gone, this click reports the error but neither toggles the height back to 179
    // nor clears the memo.
    h.form3->Button1Click();

    QCOMPARE(h.boxTexts(), QStringList{QStringLiteral("Cannot open file ReadMe.Txt.")});
    QCOMPARE(h.form3->windowHeight(), 327);
    QCOMPARE(h.form3->Memo1->toPlainText(), QStringLiteral("старый текст"));
}

// Only the banner row sets byBanner; closes() tells the close-box row from the Escape row by its
// data tag.
void AboutWindowTest::closes_data()
{
    QTest::addColumn<bool>("byBanner");
    // clang-format off
    QTest::newRow("banner") << true;
    QTest::newRow("close box") << false;
    QTest::newRow("Escape") << false;
    // clang-format on
}

void AboutWindowTest::closes()
{
    QFETCH(bool, byBanner);
    Harness h;
    auxtest::writeBytes(h.root() / "ReadMe.Txt", cp("текст\r\n"));
    h.form1->show();
    h.form1->N12Click();
    h.form3->Button1Click();

    if (byBanner) {
        // The click lands at (300, 30) inside the banner button.
        QTest::mouseClick(h.form3->SpeedButton1, Qt::LeftButton, {}, QPoint(300, 30));
    } else if (QLatin1String(QTest::currentDataTag()) == QLatin1String("Escape")) {
        // The key click only reaches the window once it is active, so the test waits for that
        // before sending Escape.
        QVERIFY(QTest::qWaitForWindowActive(h.form3.get()));
        QTest::keyClick(h.form3->Button1, Qt::Key_Escape);
    } else {
        QVERIFY(h.form3->close());
    }

    // Each of the three ways leaves the same state: the window is hidden, and the main window is
    // enabled with refresh active again.
    QVERIFY(!h.form3->isVisible());
    QVERIFY(h.form1->isEnabled());
    QVERIFY(h.form1->refreshActive());

    // Opened again: history hidden, old text kept.
    h.form1->N12Click();
    QCOMPARE(h.form3->windowHeight(), 179);
    QCOMPARE(h.form3->Memo1->toPlainText(), QStringLiteral("текст"));
}

void AboutWindowTest::pictureClickIsNotABannerClick()
{
    Harness h;
    h.form1->show();
    h.form1->N12Click();

    // A click on the picture leaves the window open and the main window disabled, unlike a click
    // on the banner.
    QTest::mouseClick(h.form3->QRImage1, Qt::LeftButton);
    QVERIFY(h.form3->isVisible());
    QVERIFY(!h.form1->isEnabled());
}

QTEST_MAIN(AboutWindowTest)
#include "about_window_test.moc"
