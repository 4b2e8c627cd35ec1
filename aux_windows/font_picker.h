#pragma once
// The font picker behind FontDialog1 ... FontDialog3: a family, a style and
// a size, with a sample of the font chosen. It offers no effects (colour,
// underline, strike-out) and, when the dialog limits the sizes, only the
// sizes within the limits.
#include <QDialog>
#include <QFont>

class QLabel;
class QLineEdit;
class QListWidget;

namespace tarsel::gui {

class FontPicker : public QDialog {
    Q_OBJECT
public:
    // Sizes from `minSize` to `maxSize` points; 0 means no limit.
    FontPicker(const QFont& font, int minSize, int maxSize, QWidget* parent = nullptr);

    // The font as chosen so far: the family named (or the one first shown
    // when the name was left alone), the style and the size chosen.
    QFont chosenFont() const;

    // The controls, by name: "Family", "Families", "Styles", "Size",
    // "Sizes" and "Sample".
    QLineEdit* familyEdit() const { return familyEdit_; }
    QListWidget* families() const { return families_; }
    QListWidget* styles() const { return styles_; }
    QLineEdit* sizeEdit() const { return sizeEdit_; }
    QListWidget* sizes() const { return sizes_; }
    QLabel* sample() const { return sample_; }

private:
    void familyTyped(const QString& text);
    void familyPicked();
    void sizeTyped(const QString& text);
    void sizePicked();
    void showSample();

    QFont original_;
    int minSize_;
    int maxSize_;
    int size_;
    QLineEdit* familyEdit_ = nullptr;
    QListWidget* families_ = nullptr;
    QListWidget* styles_ = nullptr;
    QLineEdit* sizeEdit_ = nullptr;
    QListWidget* sizes_ = nullptr;
    QLabel* sample_ = nullptr;
};

}  // namespace tarsel::gui
