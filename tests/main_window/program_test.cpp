// The program's start: with all six sound files the main window shows and the
// auxiliary windows stay hidden; a missing or broken sound file stops the
// start with the "Application Error" box before any window is shown.
#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include "aux_windows/form2.h"
#include "aux_windows/form3.h"
#include "form1_test_support.h"
#include "main_window/form1.h"
#include "main_window/program.h"

using tarsel::test::BoxRecorder;
using tarsel::test::WorkDir;

namespace {

// The six sound files the start loads; every test copies the whole set, then breaks at most one of
// them.
const char* const kSounds[] = {"KeyBoard.wav", "Button1.wav",  "Button2.wav",
                               "Button3.wav",  "CpuSound.wav", "Close.wav"};

// Copies into Sound/ relative to the current directory, so it must run after a WorkDir has
// switched into its temporary directory.
void copySounds()
{
    QVERIFY(QDir().mkpath(QStringLiteral("Sound")));
    for (const char* name : kSounds) {
        const QString from = QStringLiteral(TARSEL_DATA_DIR "/Sound/") + QLatin1String(name);
        const QString to = QStringLiteral("Sound/") + QLatin1String(name);
        // QFile::copy refuses to overwrite, so each WorkDir must be fresh; the source path is
        // printed on failure.
        QVERIFY2(QFile::copy(from, to), qPrintable(from));
    }
}

// Checks every top-level widget rather than only the main window, so a half-built auxiliary window
// shown during a failed start also counts.
bool anyWindowVisible()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            return true;
    return false;
}

}  // namespace

class ProgramTest : public QObject {
    Q_OBJECT
private slots:
    void startsWithTheMainWindowShown()
    {
        WorkDir dir;
        copySounds();
        BoxRecorder boxes;
        // A failed start yields an empty result rather than a window, which the second test relies
        // on.
        const auto program = tarsel::gui::Program::start();
        QVERIFY(program);
        QVERIFY(boxes.texts.isEmpty());
        TForm1& form1 = program->form1();
        QVERIFY(form1.isVisible());
        QVERIFY(form1.Form2() && !form1.Form2()->isVisible());
        QVERIFY(form1.Form3() && !form1.Form3()->isVisible());
        // Timer2 must already be running once the start succeeds.
        QVERIFY(form1.Timer2->isActive());
    }

    void brokenSoundFileStopsTheStart_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");  // empty: the file is missing
        QTest::addColumn<QString>("message");

        // An empty content means the file stays deleted; the expected text uses backslash
        // separators.
        QTest::newRow("missing") << "KeyBoard.wav" << QByteArray() << "Cannot open file Sound\\KeyBoard.wav.";
        // Only the prefix up to ": " is fixed here, because the reason that follows depends on how
        // the file is broken.
        QTest::newRow("not a wave file")
            << "Button2.wav" << QByteArray("just some text\r\n") << "Sound\\Button2.wav: ";
        QFile good(QStringLiteral(TARSEL_DATA_DIR "/Sound/Close.wav"));
        QVERIFY(good.open(QIODevice::ReadOnly));
        // The first 200 bytes of a real file keep a plausible header but lose the rest of the
        // data.
        QTest::newRow("truncated") << "Close.wav" << good.readAll().left(200) << "Sound\\Close.wav: ";
    }

    void brokenSoundFileStopsTheStart()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);

        WorkDir dir;
        copySounds();
        const QString path = QStringLiteral("Sound/") + file;
        QVERIFY(QFile::remove(path));
        if (!content.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }

        BoxRecorder boxes;
        const auto program = tarsel::gui::Program::start();
        QVERIFY(!program);
        QVERIFY(!anyWindowVisible());
        // Exactly one box, with this title, must appear.
        QCOMPARE(boxes.titles, QStringList{QStringLiteral("Application Error")});
        // "Exception %s in module %s at %p.\n%s%s"
        static const QRegularExpression pattern(
            QStringLiteral("^Exception SoundOpenError in module \\S+ at [0-9A-Fa-f]{8,16}\\.\\n(.*)$"),
            QRegularExpression::DotMatchesEverythingOption);
        // The pattern allows 8 or 16 hex digits for the address, so it fits both 32-bit and 64-bit
        // pointers; group 1 holds everything after the first line.
        const auto match = pattern.match(boxes.texts.value(0));
        QVERIFY2(match.hasMatch(), qPrintable(boxes.texts.value(0)));
        QVERIFY2(match.captured(1).startsWith(message), qPrintable(match.captured(1)));
        QVERIFY(match.captured(1).endsWith(QLatin1Char('.')));
    }
};

QTEST_MAIN(ProgramTest)
#include "program_test.moc"
