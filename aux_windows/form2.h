#pragma once
// The exchange settings window "Редактор": the write path and the poll
// interval of the Cpu\Cpu mode. Its fields are read live by the main window.
// The window knows nothing of the main window: it announces its closing and
// the user's edits, and the main window decides what they mean for it.
#include <QWidget>

class QFrame;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;

namespace tarsel {
class Random;
}

class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(tarsel::Random& random, QWidget* parent = nullptr);

    QFrame* Bevel1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLineEdit* Edit1 = nullptr;  // path field, "D:\Txt.Dat" at start
    QGroupBox* GroupBox2 = nullptr;
    QSpinBox* SpinEdit1 = nullptr;   // interval field, 1..60000, 1000 at start
    QPushButton* Button1 = nullptr;  // "Хорошо"
    QPushButton* Button2 = nullptr;  // "Отмена"
    QTimer* Timer1 = nullptr;        // focus timer, 2000 ms

    // Shows the window, enables it and starts the focus timer.
    void open();

    // Writes made by the reset command: they announce no edit.
    void resetFields();

signals:
    // "Хорошо" (also the frame's close box) was pressed; the focus timer
    // still runs.
    void accepted();
    // "Отмена" was pressed; the focus timer has stopped.
    void rejected();
    // Either button's last step before the window hides.
    void closing();
    // The user changed the path or the interval field.
    void edited();

public slots:
    void Button1Click();
    void Button2Click();
    void Timer1Timer();
    void Edit1Change();
    void SpinEdit1Change();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    tarsel::Random& random_;
    bool resetting_ = false;
};
