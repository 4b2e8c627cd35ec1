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
#include <cstring>

#include "aux_windows/pickers.h"
#include "engine/text/cp1251.h"

namespace {

const QString kEllipsis(QChar(0x2026));

// What is drawn of one line: its first characters, "…" after a cut.
QString drawn_text(std::string_view cp1251)
{
    const auto limit = static_cast<std::size_t>(DialogueView::kShownCharacters);
    const std::string_view head = cp1251.substr(0, limit);
    QString text = QString::fromStdString(tarsel::cp1251_to_utf8(head));
    if (cp1251.size() > limit)
        text += kEllipsis;
    return text;
}

// The pieces of a text between its line breaks (CR LF, a lone CR or a lone
// LF), as tarsel::split_lines() cuts it, handed to `piece` one by one.
template <typename Piece> void for_each_line(std::string_view text, Piece&& piece)
{
    const auto find = [&text](char c, std::size_t from, std::size_t to) {
        const void* at = std::memchr(text.data() + from, c, to - from);
        return at ? static_cast<std::size_t>(static_cast<const char*>(at) - text.data())
                  : std::string_view::npos;
    };
    // The next LF is looked for again only once it is passed, so that text
    // with lone CRs is not searched to its end for each line.
    std::size_t lf = find('\n', 0, text.size());
    std::size_t start = 0;
    while (start < text.size()) {
        if (lf != std::string_view::npos && lf < start)
            lf = find('\n', start, text.size());
        const std::size_t cr = find('\r', start, lf == std::string_view::npos ? text.size() : lf);
        const std::size_t end = cr != std::string_view::npos ? cr : lf;
        if (end == std::string_view::npos) {
            piece(text.substr(start));
            return;
        }
        piece(text.substr(start, end - start));
        start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
}

}  // namespace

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

std::string_view DialogueView::lineBytes(int i) const
{
    const Line& l = lines_[static_cast<std::size_t>(i)];
    return std::string_view(additions_[l.addition].text).substr(l.begin, l.end - l.begin);
}

std::string DialogueView::line(int i) const
{
    if (i < 0 || i >= lineCount())
        return {};
    return std::string(lineBytes(i));
}

QString DialogueView::lineText(int i) const
{
    if (i < 0 || i >= lineCount())
        return {};
    return QString::fromStdString(tarsel::cp1251_to_utf8(lineBytes(i)));
}

QColor DialogueView::lineColor(int i) const
{
    if (i < 0 || i >= lineCount())
        return {};
    return looks_[additions_[lines_[static_cast<std::size_t>(i)].addition].look].color;
}

QFont DialogueView::lineFont(int i) const
{
    if (i < 0 || i >= lineCount())
        return {};
    return looks_[additions_[lines_[static_cast<std::size_t>(i)].addition].look].font;
}

void DialogueView::addLine(const std::string& cp1251)
{
    if (looks_.empty() || looks_.back().color != color_ || looks_.back().font != font_)
        looks_.push_back({color_, font_});
    Addition addition{{}, looks_.size() - 1, 0};
    addition.text.reserve(cp1251.size());
    std::size_t pieces = 0;
    for_each_line(cp1251, [&pieces](std::string_view) { ++pieces; });
    lines_.reserve(lines_.size() + std::max<std::size_t>(pieces, 1));
    const std::size_t first = lines_.size();
    const std::size_t index = additions_.size();
    for_each_line(cp1251, [&](std::string_view piece) {
        const std::size_t begin = addition.text.size();
        addition.text.append(piece);
        lines_.push_back({index, begin, addition.text.size()});
    });
    if (lines_.size() == first)
        lines_.push_back({index, 0, 0});  // an empty text is one empty line
    addition.lines = lines_.size() - first;
    additions_.push_back(std::move(addition));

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
    const std::size_t added = lines_.size() - first;
    const std::size_t drawnLines = std::min(added, static_cast<std::size_t>(kShownLines));
    for (std::size_t i = 0; i < drawnLines; ++i)
        draw(drawn_text(lineBytes(static_cast<int>(first + i))), 1);
    if (added > drawnLines)
        draw(kEllipsis, static_cast<int>(added - drawnLines));
    cursor.endEditBlock();

    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    emit linesChanged();
}

void DialogueView::deleteLine(int i)
{
    if (i < 0 || i >= lineCount())
        return;
    const Line gone = lines_[static_cast<std::size_t>(i)];
    lines_.erase(lines_.begin() + i);
    Addition& addition = additions_[gone.addition];
    if (--addition.lines == 0)
        addition.text = std::string();
    else if (gone.end == addition.text.size())
        addition.text.resize(gone.begin);  // the last of its lines, as undo takes them
    // An addition that no line stands in any more, at the end, goes.
    while (!additions_.empty() && additions_.back().lines == 0)
        additions_.pop_back();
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
    additions_.clear();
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
