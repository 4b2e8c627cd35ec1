// The exchange settings window and the About window on their own, without a
// main window: what each announces when it closes, and at which step.
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "aux_windows/form2.h"
#include "aux_windows/form3.h"
#include "engine/dialogue/random.h"
#include "engine/store/engine_context.h"

namespace {

// "signal: focus timer on|off, shown|hidden" for every announcement.
QString step(const char* signal, const TForm2& w)
{
    // Records the focus timer and visibility at the moment each signal fires, so the expected
    // lists pin down the order in which the timer stops and the window hides.
    return QStringLiteral("%1: focus timer %2, %3")
        .arg(QLatin1String(signal), w.Timer1->isActive() ? QStringLiteral("on") : QStringLiteral("off"),
             w.isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"));
}

}  // namespace

class AuxWindowSignalsTest : public QObject {
    Q_OBJECT
private slots:
    void settingsWindowAnnouncesEachStep_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("steps");
        // "Хорошо" and the close box share these steps: accepted arrives while the focus timer
        // still runs, and closing follows with the timer stopped but the window still shown.
        const QStringList okSteps{QStringLiteral("accepted: focus timer on, shown"),
                                  QStringLiteral("closing: focus timer off, shown")};
        // clang-format off
        QTest::newRow("Хорошо") << QStringLiteral("ok") << okSteps;
        // Cancel differs only in that the timer is already off when rejected fires.
        QTest::newRow("Отмена") << QStringLiteral("cancel")
                                // clang-format on
                                << QStringList{QStringLiteral("rejected: focus timer off, shown"),
                                               QStringLiteral("closing: focus timer off, shown")};
        QTest::newRow("close box") << QStringLiteral("close") << okSteps;
    }

    void settingsWindowAnnouncesEachStep()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, steps);
        // The generator reads its clock from this lambda, so every run sees the same value.
        tarsel::Random random([] { return 1000u; });
        TForm2 w(random);
        QStringList seen;
        // The lambdas capture w by reference and call step when the signal fires, so each entry
        // shows the window's state at that signal.
        connect(&w, &TForm2::accepted, this, [&] { seen << step("accepted", w); });
        connect(&w, &TForm2::rejected, this, [&] { seen << step("rejected", w); });
        connect(&w, &TForm2::closing, this, [&] { seen << step("closing", w); });
        // No expected list contains "edited", so closing the window must not announce an edit.
        connect(&w, &TForm2::edited, this, [&] { seen << QStringLiteral("edited"); });

        w.open();
        QVERIFY(w.isVisible() && w.isEnabled());
        QVERIFY(w.Timer1->isActive());
        QVERIFY(seen.isEmpty());

        if (how == QLatin1String("ok"))
            QTest::mouseClick(w.Button1, Qt::LeftButton);
        else if (how == QLatin1String("cancel"))
            QTest::mouseClick(w.Button2, Qt::LeftButton);
        else
            QVERIFY(w.close());

        // An exact comparison: an extra, missing or reordered signal fails the row.
        QCOMPARE(seen, steps);
        QVERIFY(!w.isVisible());
        QVERIFY(!w.Timer1->isActive());
    }

    void aboutWindowAnnouncesItsClosing_data()
    {
        QTest::addColumn<bool>("byBanner");
        // clang-format off
        QTest::newRow("banner") << true;
        QTest::newRow("close box") << false;
        // clang-format on
    }

    void aboutWindowAnnouncesItsClosing()
    {
        QFETCH(bool, byBanner);
        const tarsel::EngineContext context;
        TForm3 w(context);
        QStringList seen;
        connect(&w, &TForm3::closing, this, [&] {
            seen << (w.isVisible() ? QStringLiteral("closing: shown") : QStringLiteral("closing: hidden"));
        });

        w.open();
        QVERIFY(w.isVisible() && w.isEnabled());
        QVERIFY(seen.isEmpty());

        // The banner button closes the window when clicked, the same as the close box.
        if (byBanner)
            QTest::mouseClick(w.SpeedButton1, Qt::LeftButton, {}, QPoint(300, 30));
        else
            QVERIFY(w.close());

        // Exactly one closing, sent before the window hides.
        QCOMPARE(seen, QStringList{QStringLiteral("closing: shown")});
        QVERIFY(!w.isVisible());
    }
};

QTEST_MAIN(AuxWindowSignalsTest)
#include "aux_window_signals_test.moc"
