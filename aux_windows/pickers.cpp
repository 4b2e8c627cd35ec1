// Colour and font pickers of the main window.
#include "aux_windows/pickers.h"

#include "aux_windows/font_picker.h"

#include <QColorDialog>
#include <algorithm>
#include <utility>

namespace tarsel::gui {
namespace {

ColorDialog::Answer& colorAnswer()
{
    static ColorDialog::Answer answer;
    return answer;
}

FontDialog::Answer& fontAnswer()
{
    static FontDialog::Answer answer;
    return answer;
}

// Colours are 24-bit: whatever the picker returns is stored opaque.
QColor opaque(const QColor& c)
{
    return QColor::fromRgb(c.rgb() | 0xFF000000u);
}

// What a font picker without effects and with size limits can give back:
// no underline or strike-out, the size brought into the allowed range.
QFont allowedFont(QFont font, int minSize, int maxSize)
{
    font.setUnderline(false);
    font.setStrikeOut(false);
    // The weight and slant carry the style; a face name would override them.
    font.setStyleName(QString());
    int size = font.pointSize();
    if (size <= 0) {
        // A pixel-sized font: keep it unless limits say otherwise.
        if (minSize > 0 || maxSize > 0)
            size = minSize > 0 ? minSize : maxSize;
    }
    if (size > 0) {
        if (minSize > 0)
            size = std::max(size, minSize);
        if (maxSize > 0)
            size = std::min(size, maxSize);
        if (size != font.pointSize())
            font.setPointSize(size);
    }
    return font;
}

}  // namespace

QFont default_font()
{
    // "MS Sans Serif" is a face that systems without it replace by their
    // own sans-serif, mostly a wide one, and the window's captions are
    // measured for the narrow original: "Идёт загрузка подождите..." must
    // fit a status panel of 150 pixels, "Интервал (сек.):" a group box of
    // 97. Liberation Sans (Debian's fonts-liberation2) keeps them whole at
    // 8 points, has Cyrillic, and keeps the same widths on every system
    // that has it.
    static const bool substituted = [] {
        QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
        return true;
    }();
    (void)substituted;
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

bool ColorDialog::Execute(QWidget* parent)
{
    std::optional<QColor> chosen;
    if (colorAnswer()) {
        chosen = colorAnswer()(Color);
    } else {
        QColorDialog dialog(Color, parent);
        dialog.setOption(QColorDialog::DontUseNativeDialog);
        if (dialog.exec() == QDialog::Accepted)
            chosen = dialog.selectedColor();
    }
    if (!chosen || !chosen->isValid())
        return false;
    Color = opaque(*chosen);
    return true;
}

void ColorDialog::set_test_answer(Answer answer)
{
    colorAnswer() = std::move(answer);
}

FontDialog::FontDialog() : Font(default_font())
{
}

bool FontDialog::Execute(QWidget* parent)
{
    std::optional<QFont> chosen;
    if (fontAnswer()) {
        chosen = fontAnswer()(Font);
    } else {
        FontPicker dialog(Font, MinFontSize, MaxFontSize, parent);
        if (dialog.exec() == QDialog::Accepted)
            chosen = dialog.chosenFont();
    }
    if (!chosen)
        return false;
    Font = allowedFont(*chosen, MinFontSize, MaxFontSize);
    return true;
}

void FontDialog::set_test_answer(Answer answer)
{
    fontAnswer() = std::move(answer);
}

}  // namespace tarsel::gui
