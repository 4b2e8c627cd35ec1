// The dialogue view: a list of whole lines, each with the colour and font
// that were current when it was added, drawn as centred paragraphs.
#include "main_window/dialogue_view.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <algorithm>

#include "aux_windows/pickers.h"
#include "engine/cp1251.h"
#include "engine/line_list.h"

namespace {

const QString kEllipsis(QChar(0x2026));

// What is drawn of one line: its first characters, "…" after a cut.
QString drawn_text(const std::string& cp1251)
{
    const auto limit = static_cast<std::size_t>(DialogueView::kShownCharacters);
    const std::string_view head = std::string_view(cp1251).substr(0, limit);
    QString text = QString::fromStdString(tarsel::cp1251_to_utf8(head));
    if (cp1251.size() > limit)
        text += kEllipsis;
    return text;
}

} // namespace

DialogueView::DialogueView(QWidget* parent) : QPlainTextEdit(parent), font_(tarsel::gui::default_font())
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setFocusPolicy(Qt::ClickFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Every line is centred. The document lays out only the lines in
    // sight, so a long dialogue costs nothing to add to.
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(Qt::AlignHCenter);
    document()->setDefaultTextOption(option);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
    setPalette(pal);
    setCursor(Qt::ForbiddenCursor);
    viewport()->setCursor(Qt::ForbiddenCursor);
}

int DialogueView::lineCount() const
{
    return static_cast<int>(lines_.size());
}

std::string DialogueView::line(int i) const
{
    if (i < 0 || i >= lineCount())
        return {};
    return lines_[static_cast<std::size_t>(i)].text;
}

QString DialogueView::lineText(int i) const
{
    if (i < 0 || i >= lineCount())
        return {};
    return QString::fromStdString(tarsel::cp1251_to_utf8(lines_[static_cast<std::size_t>(i)].text));
}

QColor DialogueView::lineColor(int i) const
{
    if (i < 0 || i >= lineCount())
        return {};
    return looks_[lines_[static_cast<std::size_t>(i)].look].color;
}

QFont DialogueView::lineFont(int i) const
{
    if (i < 0 || i >= lineCount())
        return {};
    return looks_[lines_[static_cast<std::size_t>(i)].look].font;
}

void DialogueView::addLine(const std::string& cp1251)
{
    std::vector<std::string> pieces = tarsel::split_lines(cp1251);
    if (pieces.empty())
        pieces.emplace_back();  // an empty text is one empty line

    QTextBlockFormat paragraph;
    paragraph.setAlignment(Qt::AlignHCenter);
    QTextCharFormat chars;
    chars.setForeground(color_);
    chars.setFont(font_);

    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    const auto draw = [&](const QString& text, int standsFor) {
        if (blockLines_.empty()) {
            // The empty document's one block becomes the first line.
            cursor.setBlockFormat(paragraph);
            cursor.setBlockCharFormat(chars);
        } else {
            cursor.insertBlock(paragraph, chars);
        }
        cursor.insertText(text, chars);
        blockLines_.push_back(standsFor);
    };
    const std::size_t drawnLines = std::min(pieces.size(), static_cast<std::size_t>(kShownLines));
    for (std::size_t i = 0; i < drawnLines; ++i)
        draw(drawn_text(pieces[i]), 1);
    if (pieces.size() > drawnLines)
        draw(kEllipsis, static_cast<int>(pieces.size() - drawnLines));
    cursor.endEditBlock();

    if (looks_.empty() || looks_.back().color != color_ || looks_.back().font != font_)
        looks_.push_back({color_, font_});
    const std::size_t look = looks_.size() - 1;
    lines_.reserve(lines_.size() + pieces.size());
    for (std::string& piece : pieces)
        lines_.push_back({std::move(piece), look});
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    emit linesChanged();
}

void DialogueView::deleteLine(int i)
{
    if (i < 0 || i >= lineCount())
        return;
    lines_.erase(lines_.begin() + i);
    undrawLine(i);
    emit linesChanged();
}

void DialogueView::undrawLine(int i)
{
    std::size_t b = 0;
    for (int first = 0; b < blockLines_.size(); ++b) {
        if (i < first + blockLines_[b])
            break;
        first += blockLines_[b];
    }
    if (b == blockLines_.size())
        return;
    if (--blockLines_[b] > 0)
        return;  // the "…" still stands for other lines
    blockLines_.erase(blockLines_.begin() + static_cast<std::ptrdiff_t>(b));
    if (blockLines_.empty()) {
        QPlainTextEdit::clear();
        return;
    }

    QTextDocument* doc = document();
    const QTextBlock block = doc->findBlockByNumber(static_cast<int>(b));
    QTextCursor cursor(doc);
    if (b == 0) {
        // Removing up to the next line's start merges that line into this
        // block: keep the next line's own paragraph and character formats.
        const QTextBlock next = block.next();
        const QTextBlockFormat nextFormat = next.blockFormat();
        const QTextCharFormat nextChars = next.charFormat();
        cursor.setPosition(block.position());
        cursor.setPosition(next.position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.setBlockFormat(nextFormat);
        cursor.setBlockCharFormat(nextChars);
    } else {
        // From the end of the line before, so the line break goes with it.
        const QTextBlock previous = block.previous();
        cursor.setPosition(previous.position() + previous.length() - 1);
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
}

void DialogueView::clearLines()
{
    const bool hadLines = !lines_.empty();
    lines_.clear();
    looks_.clear();
    blockLines_.clear();
    QPlainTextEdit::clear();
    if (hadLines)
        emit linesChanged();
}

void DialogueView::setCurrentFontName(const QString& family)
{
    font_.setFamily(family);
}

void DialogueView::setCurrentFontSizeAndStyle(const QFont& from)
{
    if (from.pointSizeF() > 0)
        font_.setPointSizeF(from.pointSizeF());
    else if (from.pixelSize() > 0)
        font_.setPixelSize(from.pixelSize());
    font_.setWeight(from.weight());
    font_.setItalic(from.italic());
    font_.setUnderline(from.underline());
    font_.setStrikeOut(from.strikeOut());
}

void DialogueView::setCurrentFont(const QFont& font)
{
    setCurrentFontName(font.family());
    setCurrentFontSizeAndStyle(font);
}

bool DialogueView::hasSelection() const
{
    return textCursor().hasSelection();
}

QMenu* DialogueView::makeContextMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("RichEdit1Menu"));
    QAction* copyItem = menu->addAction(QStringLiteral("Копировать"));
    copyItem->setObjectName(QStringLiteral("RichEdit1Copy"));
    copyItem->setEnabled(hasSelection());
    connect(copyItem, &QAction::triggered, this, &DialogueView::copy);
    return menu;
}

void DialogueView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
