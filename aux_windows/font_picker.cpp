/*
 * A font dialog in which the typed family, the list selections and size_ together describe the
 * font. chosenFont() reads all of them each time it is called, and showSample() applies its result
 * to the sample label after every change. The constructor builds the controls, puts them in their
 * first state and only then connects the signals, calling showSample() once itself.
 */
#include "aux_windows/font_picker.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

namespace tarsel::gui {
namespace {

// The four styles, as weight and slant.
struct Style {
    const char* name;
    bool bold;
    bool italic;
};
constexpr Style kStyles[] = {
    {"Обычный", false, false},
    {"Курсив", false, true},
    {"Полужирный", true, false},
    {"Полужирный курсив", true, true},
};

// Row in kStyles: bold adds 2 and italic adds 1, so a bold italic font gives 3, "Полужирный
// курсив".
int styleRow(const QFont& font)
{
    return (font.bold() ? 2 : 0) + (font.italic() ? 1 : 0);
}

// MatchFixedString compares whole names without regard to case; the first match or null is
// returned.
QListWidgetItem* findItem(const QListWidget* list, const QString& text)
{
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchFixedString);
    return found.isEmpty() ? nullptr : found.front();
}

}  // namespace

// A font with no point size (pointSize() not above 0) starts at minSize, or at 8 when there is no
// lower limit; the body clamps it afterwards.
FontPicker::FontPicker(const QFont& font, int minSize, int maxSize, QWidget* parent)
    : QDialog(parent), original_(font), minSize_(minSize), maxSize_(maxSize),
      size_(font.pointSize() > 0 ? font.pointSize() : (minSize > 0 ? minSize : 8))
{
    setObjectName(QStringLiteral("FontPicker"));
    setWindowTitle(QStringLiteral("Шрифт"));

    familyEdit_ = new QLineEdit(this);
    familyEdit_->setObjectName(QStringLiteral("Family"));
    families_ = new QListWidget(this);
    families_->setObjectName(QStringLiteral("Families"));
    families_->addItems(QFontDatabase::families());

    styles_ = new QListWidget(this);
    styles_->setObjectName(QStringLiteral("Styles"));
    for (const Style& s : kStyles)
        styles_->addItem(QString::fromUtf8(s.name));

    sizeEdit_ = new QLineEdit(this);
    sizeEdit_->setObjectName(QStringLiteral("Size"));
    // A limit of 0 means none, so the range is 1..999; minSize 10 with maxSize 0 gives 10..999.
    const int lowest = minSize_ > 0 ? minSize_ : 1;
    const int highest = maxSize_ > 0 ? maxSize_ : 999;
    sizeEdit_->setValidator(new QIntValidator(lowest, highest, sizeEdit_));
    sizeEdit_->setReadOnly(lowest == highest);  // one size: nothing to type
    // Keeps the starting size inside the validator's range: a 72-point font with maxSize 36 opens
    // at 36.
    size_ = std::clamp(size_, lowest, highest);
    sizes_ = new QListWidget(this);
    sizes_->setObjectName(QStringLiteral("Sizes"));
    for (const int points : QFontDatabase::standardSizes()) {
        if (points >= lowest && points <= highest)
            sizes_->addItem(QString::number(points));
    }
    // A size missing from the standard list is added, so the selection made below always finds an
    // item.
    if (!findItem(sizes_, QString::number(size_)))
        sizes_->addItem(QString::number(size_));

    auto* sampleBox = new QGroupBox(QStringLiteral("Пример"), this);
    sample_ = new QLabel(QStringLiteral("АаБбЯя AaBbYyZz"), sampleBox);
    sample_->setObjectName(QStringLiteral("Sample"));
    sample_->setAlignment(Qt::AlignCenter);
    sample_->setMinimumHeight(48);
    auto* sampleLayout = new QVBoxLayout(sampleBox);
    sampleLayout->addWidget(sample_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Шрифт:"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Начертание:"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Размер:"), this), 0, 2);
    grid->addWidget(familyEdit_, 1, 0);
    grid->addWidget(families_, 2, 0);
    grid->addWidget(styles_, 1, 1, 2, 1);
    grid->addWidget(sizeEdit_, 1, 2);
    grid->addWidget(sizes_, 2, 2);
    grid->addWidget(sampleBox, 3, 0, 1, 3);
    grid->addWidget(buttons, 4, 0, 1, 3);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 1);

    // What the dialog opens with: the font's own name, the face that shows
    // it selected in the list (the stand-in, for a name the system lacks).
    familyEdit_->setText(font.family());
    // QFontInfo gives the family actually matched, which is selected in the list while the edit
    // keeps the requested name.
    if (QListWidgetItem* shown = findItem(families_, QFontInfo(font).family()))
        families_->setCurrentItem(shown);
    styles_->setCurrentRow(styleRow(font));
    sizeEdit_->setText(QString::number(size_));
    sizes_->setCurrentItem(findItem(sizes_, QString::number(size_)));

    // Connected only now, so that setting up the first state triggers no handler.
    connect(familyEdit_, &QLineEdit::textEdited, this, &FontPicker::familyTyped);
    connect(families_, &QListWidget::itemClicked, this, &FontPicker::familyPicked);
    connect(families_, &QListWidget::currentRowChanged, this, &FontPicker::showSample);
    connect(styles_, &QListWidget::currentRowChanged, this, &FontPicker::showSample);
    connect(sizeEdit_, &QLineEdit::textEdited, this, &FontPicker::sizeTyped);
    connect(sizes_, &QListWidget::itemClicked, this, &FontPicker::sizePicked);
    showSample();
}

QFont FontPicker::chosenFont() const
{
    QFont font = original_;
    // When the name is unchanged, the original family is kept. A typed name that matches an item
    // whole takes the list's spelling, e.g. "arial" becomes "Arial"; a partial one such as "ari"
    // takes the item selected in the list.
    const QString typed = familyEdit_->text().trimmed();
    // The name left as it was stays, also one the system lacks; otherwise
    // the family picked in the list.
    if (typed != original_.family()) {
        const QListWidgetItem* picked = families_->currentItem();
        font.setFamily(findItem(families_, typed) ? findItem(families_, typed)->text()
                           : picked               ? picked->text()
                                                  : original_.family());
    }
    // currentRow() is -1 when nothing is selected; clamping makes that the plain style.
    const Style& style = kStyles[std::clamp(styles_->currentRow(), 0, 3)];
    font.setWeight(style.bold ? QFont::Bold : QFont::Normal);
    font.setItalic(style.italic);
    font.setPointSize(size_);
    // Effects are always cleared, and the style name is emptied so that weight and slant alone
    // choose the face.
    font.setUnderline(false);
    font.setStrikeOut(false);
    font.setStyleName(QString());
    return font;
}

void FontPicker::familyTyped(const QString& text)
{
    // The first family whose name starts with what was typed; the style and
    // size stay as chosen.
    const QList<QListWidgetItem*> found = families_->findItems(text.trimmed(), Qt::MatchStartsWith);
    if (!found.isEmpty()) {
        // Blocks currentRowChanged so that showSample() runs only once, below.
        const QSignalBlocker quiet(families_);
        families_->setCurrentItem(found.front());
        families_->scrollToItem(found.front());
    }
    showSample();
}

void FontPicker::familyPicked()
{
    // setText() does not emit textEdited, so familyTyped() is not run again.
    if (const QListWidgetItem* picked = families_->currentItem())
        familyEdit_->setText(picked->text());
    showSample();
}

void FontPicker::sizeTyped(const QString& text)
{
    int pos = 0;
    QString copy = text;
    // A text that is not yet acceptable leaves size_ unchanged: with a minimum of 8, typing "1" on
    // the way to "12" is Intermediate.
    if (sizeEdit_->validator()->validate(copy, pos) != QValidator::Acceptable)
        return;
    size_ = text.toInt();
    if (QListWidgetItem* item = findItem(sizes_, text))
        sizes_->setCurrentItem(item);
    showSample();
}

void FontPicker::sizePicked()
{
    if (const QListWidgetItem* picked = sizes_->currentItem()) {
        size_ = picked->text().toInt();
        // As with the family, setText() here does not trigger sizeTyped().
        sizeEdit_->setText(picked->text());
    }
    showSample();
}

void FontPicker::showSample()
{
    sample_->setFont(chosenFont());
}

}  // namespace tarsel::gui
