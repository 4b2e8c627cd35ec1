#pragma once
// The About window "О программе": the version banner, the credits picture and
// the history text from "ReadMe.Txt". The window knows nothing of the main
// window: it announces its closing, and the main window decides what that
// means for it.
#include <QWidget>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace tarsel {
class EngineContext;
}

class TForm3 : public QWidget {
    Q_OBJECT
public:
    // "ReadMe.Txt" is read through `context`, which must outlive the window.
    explicit TForm3(const tarsel::EngineContext& context, QWidget* parent = nullptr);

    QFrame* TabControl1 = nullptr;
    QFrame* Bevel1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;  // the version banner
    QLabel* QRImage1 = nullptr;           // the credits picture
    QPushButton* Button1 = nullptr;       // "История"
    QFrame* TabControl2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;  // the history text

    // Height of the whole window, frame and title bar included: 179 with the
    // history hidden, 327 with it shown.
    int windowHeight() const;
    void setWindowHeight(int height);

    // Shows the window and enables it.
    void open();

signals:
    // The banner (or the frame's close box) was clicked; the window hides
    // right after.
    void closing();

public slots:
    void SpeedButton1Click();
    void Button1Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    const tarsel::EngineContext& context_;
    int height_ = 179;
};
