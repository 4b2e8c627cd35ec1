// The dialogue view as a line list: one centred paragraph per line, each
// keeping the attributes it was added with.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextOption>
#include <memory>

#include "form1_test_support.h"
#include "main_window/dialogue_view.h"

using tarsel::test::cp;

// Each slot builds its own DialogueView, so no lines, attributes or signal counts carry over from
// one test to the next.
class DialogueViewTest : public QObject {
    Q_OBJECT
private slots:
    void addingSplitsAtEveryKindOfLineBreak_data();
    void addingSplitsAtEveryKindOfLineBreak();
    void linesKeepTheirAttributesAndAreCentred();
    void deletingAnyLineKeepsTheOthersAndTheirLook();
    void outOfRangeIsHarmless();
    void clearingEmptiesTheView();
    void longAdditionsAreKeptWholeAndDrawnInPart();
    void contextMenuCopiesTheSelection();
};

// Each row gives the raw bytes passed to addLine after a fixed "first" line, together with the
// lines expected after it. The rows cover these rules: CR LF is one break, LF CR is two, a
// trailing break adds no empty line, and empty input still gives one empty line.
void DialogueViewTest::addingSplitsAtEveryKindOfLineBreak_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("lines");
    // clang-format off
    QTest::newRow("empty text is one empty line") << QByteArray("") << QStringList{QString()};
    QTest::newRow("CR LF") << QByteArray("a\r\nb") << QStringList{"a", "b"};
    QTest::newRow("lone CR and LF") << QByteArray("a\rb\nc") << QStringList{"a", "b", "c"};
    QTest::newRow("trailing break adds nothing") << QByteArray("a\r\n") << QStringList{"a"};
    QTest::newRow("empty piece inside") << QByteArray("a\r\n\r\nb") << QStringList{"a", "", "b"};
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
    // Traced through: a, b, then the second of the two CRs before c opens an empty line, then c;
    // LF gives d, and the final CR adds nothing. That makes five lines.
    QTest::newRow("lone CRs before an LF") << QByteArray("a\rb\r\rc\nd\r") << QStringList{"a", "b", "", "c", "d"};
    // The expected QString holds the readable text, so reading the added bytes back through
    // lineText must give those same characters.
    QTest::newRow("Cyrillic bytes") << QByteArray(cp("Привет, мир!").c_str()) << QStringList{"Привет, мир!"};
    // clang-format on
}

void DialogueViewTest::addingSplitsAtEveryKindOfLineBreak()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, lines);
    DialogueView view;
    // The spy is attached before both additions, so a count of 2 means one signal per addLine
    // call, however many lines the text splits into.
    QSignalSpy changed(&view, &DialogueView::linesChanged);
    view.addLine("first");
    view.addLine(text.toStdString());
    QCOMPARE(changed.count(), 2);
    // The leading "first" line gives the offset of one. For example, "a\r\nb" leaves three lines
    // in all.
    QCOMPARE(view.lineCount(), 1 + lines.size());
    // These additions are short, so each line is drawn as exactly one block of the document.
    QCOMPARE(view.document()->blockCount(), view.lineCount());
    for (int i = 0; i < lines.size(); ++i) {
        QCOMPARE(view.lineText(1 + i), lines[i]);
        // line() returns the stored bytes, and the check requires them to equal utf8_to_cp1251 of
        // the expected text.
        QCOMPARE(view.line(1 + i), tarsel::utf8_to_cp1251(lines[i].toStdString()));
    }
}

void DialogueViewTest::linesKeepTheirAttributesAndAreCentred()
{
    DialogueView view;
    QCOMPARE(view.lineCount(), 0);
    view.setCurrentColor(Qt::red);
    QFont big = view.currentFont();
    big.setPointSize(14);
    big.setBold(true);
    view.setCurrentFont(big);
    view.addLine("");  // an empty first line counts and keeps its look
    view.setCurrentColor(Qt::blue);
    view.setCurrentFontName(QStringLiteral("DejaVu Serif"));
    view.addLine("two");

    QCOMPARE(view.lineCount(), 2);
    QCOMPARE(view.lineText(0), QString());
    QCOMPARE(view.lineColor(0), QColor(Qt::red));
    QCOMPARE(view.lineColor(1), QColor(Qt::blue));
    QVERIFY(view.lineFont(0).bold());
    QCOMPARE(view.lineFont(0).pointSize(), 14);
    QCOMPARE(view.lineFont(1).family(), QStringLiteral("DejaVu Serif"));
    QVERIFY(view.lineFont(1).bold());  // the name changed, size and style stayed
    // The horizontal alignment is checked twice: on each block's own format, and below on the
    // document's default text option.
    for (QTextBlock b = view.document()->begin(); b.isValid(); b = b.next())
        QCOMPARE(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QCOMPARE(view.document()->defaultTextOption().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QVERIFY(view.isReadOnly());
}

void DialogueViewTest::deletingAnyLineKeepsTheOthersAndTheirLook()
{
    // clang-format off
    struct Case { int index; QStringList left; };
    const Case cases[] = {
        {2, {"a", ""}},  // the last line, as the undo removes it
        {1, {"a", "c"}},
        {0, {"", "c"}},  // the first: the next line keeps its colour
    };
    // clang-format on
    for (const Case& c : cases) {
        DialogueView view;
        // Every line gets its own colour, so if a format moved onto a neighbour after a deletion,
        // the colour list would show it.
        const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
        const char* texts[] = {"a", "", "c"};
        for (int i = 0; i < 3; ++i) {
            view.setCurrentColor(colours[i]);
            view.addLine(texts[i]);
        }
        // The spy is created after the three lines are added, so only the deletion's signal is
        // counted.
        QSignalSpy changed(&view, &DialogueView::linesChanged);
        view.deleteLine(c.index);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(view.lineCount(), 2);
        QCOMPARE(view.document()->blockCount(), 2);
        QStringList left;
        QList<QColor> leftColours;
        for (int i = 0; i < view.lineCount(); ++i) {
            left << view.lineText(i);
            leftColours << view.lineColor(i);
        }
        QCOMPARE(left, c.left);
        QList<QColor> expected;
        // The expected colours are the original three with the deleted index dropped. For example,
        // index 1 leaves red and blue.
        for (int i = 0; i < 3; ++i)
            if (i != c.index)
                expected << colours[i];
        QCOMPARE(leftColours, expected);
        QCOMPARE(view.document()->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
                 Qt::AlignHCenter);
    }
}

void DialogueViewTest::outOfRangeIsHarmless()
{
    DialogueView view;
    view.addLine("only");
    QSignalSpy changed(&view, &DialogueView::linesChanged);
    // With one line, only index 0 is valid. The indices -1, 1 and 5 delete nothing and emit no
    // linesChanged.
    for (int i : {-1, 1, 5})
        view.deleteLine(i);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(view.lineCount(), 1);
    // An index out of range reads as an empty string.
    QCOMPARE(view.line(-1), std::string());
    QCOMPARE(view.line(1), std::string());
    // Deleting the only line leaves an empty view, and the next line added
    // is the first again.
    view.deleteLine(0);
    QCOMPARE(view.lineCount(), 0);
    view.addLine("new");
    QCOMPARE(view.lineCount(), 1);
    // A count of one block shows that the deleted line left no empty block behind.
    QCOMPARE(view.document()->blockCount(), 1);
}

void DialogueViewTest::clearingEmptiesTheView()
{
    DialogueView view;
    view.addLine("a\r\nb");
    QSignalSpy changed(&view, &DialogueView::linesChanged);
    view.clear();
    QCOMPARE(view.lineCount(), 0);
    QCOMPARE(changed.count(), 1);
    view.clearLines();  // already empty: no change
    QCOMPARE(changed.count(), 1);
    view.addLine("c");
    QCOMPARE(view.lineText(0), QStringLiteral("c"));
    QCOMPARE(view.lineCount(), 1);
    // The centred default survives clear(), so lines added afterwards are still centred.
    QCOMPARE(view.document()->defaultTextOption().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

void DialogueViewTest::longAdditionsAreKeptWholeAndDrawnInPart()
{
    constexpr int shownLines = DialogueView::kShownLines;
    constexpr int shownCharacters = DialogueView::kShownCharacters;
    const QString ellipsis(QChar(0x2026));
    DialogueView view;
    // The line is two characters longer than the drawn width, so its block must be cut.
    const std::string longLine = std::string(shownCharacters, 'a') + "bc";
    std::string many;
    // Each piece ends in CR LF, and the trailing break adds nothing, so this text adds exactly
    // kShownLines + 5 lines. With a kShownLines of 3, for instance, they would be l0 to l7.
    for (int i = 0; i < shownLines + 5; ++i)
        many += "l" + std::to_string(i) + "\r\n";
    view.addLine(longLine);
    view.addLine(many);
    view.addLine("last");

    // The list keeps every line whole.
    QCOMPARE(view.lineCount(), 1 + shownLines + 5 + 1);
    QCOMPARE(view.line(0), longLine);
    QCOMPARE(view.line(shownLines + 5), "l" + std::to_string(shownLines + 4));
    QCOMPARE(view.line(shownLines + 6), std::string("last"));
    // What is drawn: the long line cut, the first lines of the long
    // addition and one "…" that stands for the other five.
    const QTextDocument* doc = view.document();
    // The drawn blocks are the cut long line, kShownLines pieces, one "…" block, and "last".
    QCOMPARE(doc->blockCount(), 1 + shownLines + 1 + 1);
    QCOMPARE(doc->firstBlock().text(), QString(shownCharacters, QLatin1Char('a')) + ellipsis);
    // Block 0 holds the long line, so block kShownLines is the last drawn piece, l(kShownLines -
    // 1).
    QCOMPARE(doc->findBlockByNumber(shownLines).text(), QStringLiteral("l%1").arg(shownLines - 1));
    QCOMPARE(doc->findBlockByNumber(shownLines + 1).text(), ellipsis);

    // Taking lines back: the "…" goes with the last line it stands for.
    for (int i = 0; i < 5; ++i)
        view.deleteLine(view.lineCount() - 1);
    // The five deletions removed "last" and the four final hidden pieces. One hidden piece,
    // l(kShownLines), is left, and the "…" stays for it.
    QCOMPARE(doc->blockCount(), 1 + shownLines + 1);
    QCOMPARE(doc->lastBlock().text(), ellipsis);
    // Removing that last hidden piece takes the "…" block with it.
    view.deleteLine(view.lineCount() - 1);
    QCOMPARE(doc->blockCount(), 1 + shownLines);
    QCOMPARE(doc->lastBlock().text(), QStringLiteral("l%1").arg(shownLines - 1));
    QCOMPARE(view.lineText(view.lineCount() - 1), QStringLiteral("l%1").arg(shownLines - 1));
    // A line in the middle of a long addition: drawn lines follow the list.
    view.deleteLine(1);
    QCOMPARE(doc->blockCount(), shownLines);
    QCOMPARE(doc->findBlockByNumber(1).text(), QStringLiteral("l1"));
    QCOMPARE(view.lineText(1), QStringLiteral("l1"));
}

void DialogueViewTest::contextMenuCopiesTheSelection()
{
    DialogueView view;
    view.addLine(cp("Привет.\r\nЗдравствуй."));
    // The clipboard is preset, so the final comparison proves the copy action itself wrote to it.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    // Nothing selected: the one item is there, and off.
    std::unique_ptr<QMenu> menu(view.makeContextMenu());
    QCOMPARE(menu->actions().size(), 1);
    QAction* copy = menu->actions().front();
    QCOMPARE(copy->text(), QStringLiteral("Копировать"));
    QVERIFY(!copy->isEnabled());

    // The cursor starts at block 1 and extends to that block's end, which selects only the second
    // line.
    QTextCursor selection(view.document()->findBlockByNumber(1));
    selection.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    view.setTextCursor(selection);
    // A fresh menu is built after selecting, so the item's enabled state reflects the new
    // selection.
    menu.reset(view.makeContextMenu());
    copy = menu->actions().front();
    QVERIFY(copy->isEnabled());
    copy->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Здравствуй."));
}

// QTEST_MAIN provides main() with an application object, which the clipboard and the widgets need.
QTEST_MAIN(DialogueViewTest)
#include "dialogue_view_test.moc"
