#pragma once
// The dialogue view RichEdit1: a read-only view whose lines are centred and
// keep the colour and font they were added with. It behaves as a line list:
// line count, line i ("" outside), adding text adds one line per piece,
// deleting outside the list changes nothing.
//
// The list keeps every line whole, however long. What is drawn of it is
// bounded, so that a turn on an exchange file of megabytes does not hold the
// window up while the text is laid out: a line shows its first
// kShownCharacters characters and then "…", and of one addition of many
// lines the first kShownLines are drawn, the rest as one line "…".
#include <QColor>
#include <QFont>
#include <QPlainTextEdit>
#include <string>
#include <string_view>
#include <vector>

class QMenu;

class DialogueView : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kShownCharacters = 4000;
    static constexpr int kShownLines = 200;

    explicit DialogueView(QWidget* parent = nullptr);

    int lineCount() const;
    // Line i as Windows-1251 bytes; "" outside the list.
    std::string line(int i) const;
    QString lineText(int i) const;
    // Colour and character format that line i was added with.
    QColor lineColor(int i) const;
    QFont lineFont(int i) const;

    // Adds Windows-1251 text with the current attributes, one line per piece.
    void addLine(const std::string& cp1251);
    void deleteLine(int i);
    void clearLines();
    // Hides QPlainTextEdit::clear(), which would leave the line count behind.
    void clear() { clearLines(); }

    // Current text attributes, taken by the next line added.
    QColor currentColor() const { return color_; }
    void setCurrentColor(const QColor& color) { color_ = color; }
    QFont currentFont() const { return font_; }
    void setCurrentFontName(const QString& family);
    void setCurrentFontSizeAndStyle(const QFont& from);
    void setCurrentFont(const QFont& font);

    // The text selected with the mouse, as drawn.
    bool hasSelection() const;
    // The view's context menu: "Копировать" only.
    QMenu* makeContextMenu();

signals:
    void linesChanged();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The colour and font of the lines of one addition, kept once.
    struct Look {
        QColor color;
        QFont font;
    };
    // The text of one addition: its lines one after another, without the
    // line breaks, so that an addition of many lines is one block of memory.
    struct Addition {
        std::string text;       // Windows-1251, whole
        std::size_t look;       // index into looks_
        std::size_t lines = 0;  // how many of its lines are still in the view
    };
    struct Line {
        std::size_t addition;  // index into additions_
        std::size_t begin;     // where in the addition's text it stands
        std::size_t end;
    };
    std::string_view lineBytes(int i) const;
    // Removes the drawn block that stands for line i.
    void undrawLine(int i);

    std::vector<Line> lines_;
    std::vector<Addition> additions_;
    std::vector<Look> looks_;
    // For each drawn block, how many lines it stands for: 1, or more for
    // the "…" that stands for the rest of a long addition.
    std::vector<int> blockLines_;
    QColor color_ = Qt::black;
    QFont font_;
};
