// The window program's per-user data folder as Qt computes it
// (QStandardPaths::AppDataLocation) holds the working folder that
// app/work_folder.h chooses, whatever XDG_DATA_HOME says.
#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>

#include "app/window_identity.h"
#include "app/work_folder.h"

class WindowIdentityTest : public QObject {
    Q_OBJECT
private slots:
    void agreesWithQt_data()
    {
        QTest::addColumn<QByteArray>("xdgDataHome");  // empty: unset
        // clang-format off
        QTest::newRow("unset") << QByteArray();
        QTest::newRow("absolute") << QByteArray("/srv/shared data");
        // clang-format on
    }

    void agreesWithQt()
    {
        QFETCH(QByteArray, xdgDataHome);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        qputenv("HOME", home.path().toUtf8());
        if (xdgDataHome.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", xdgDataHome);

        tarsel::app::apply_window_identity();
        const QString qt = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        const QString ours = QString::fromStdString(tarsel::app::per_user_work_folder().string());
        QCOMPARE(ours, qt + QStringLiteral("/work"));
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("org.tarsel.Tarsel"));
    }
};

QTEST_MAIN(WindowIdentityTest)
#include "window_identity_test.moc"
