// SPDX-License-Identifier: GPL-3.0-or-later
// --help and --version of the three programs: each answers on standard output with the
// project's one version, and the window's program answers without a window system, as
// in a terminal on a machine without a display.
#include "version.h"

#include <QProcess>
#include <QTest>

// Starts the built programs from ORVANTE_BIN_DIR as child processes and checks their output
// streams and exit codes.
class TestCommandLines : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void windowRefusesBadCommandLine_data();
    void windowRefusesBadCommandLine();
};

void TestCommandLines::answers_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("option");

    // Six rows: each of the three programs with each of the two options.
    for (const char *program : {"orvante-cw", "orvante-decode", "nconvert"}) {
        for (const char *option : {"--help", "--version"})
            QTest::addRow("%s %s", program, option) << program << option;
    }
}

void TestCommandLines::answers()
{
    QFETCH(QString, program);
    QFETCH(QString, option);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With these variables removed, an attempt to reach a display would show as a failing exit or
    // as text on standard error, both of which fail the row.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ORVANTE_BIN_DIR "/") + program, {option});
    // A program that hangs fails here after 30 seconds instead of blocking the run.
    QVERIFY(process.waitForFinished(30000));
    const QByteArray out = process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             err.constData());
    // Any text on standard error fails, warnings included.
    QVERIFY2(err.isEmpty(), err.constData());

    if (option == QLatin1String("--version")) {
        // Standard output must be exactly the program name, one blank, PROJECT_VERSION and a line
        // end, with nothing before or after.
        QCOMPARE(out, program.toUtf8() + ' ' + PROJECT_VERSION + '\n');
    } else {
        // "sage: " matches both "Usage: " and "usage: ".
        QVERIFY2(out.contains("sage: ") && out.contains("--help") && out.contains("--version"),
                 out.constData());
    }
}

// Each row pairs a bad command line with a fragment that the error message must contain.
void TestCommandLines::windowRefusesBadCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("unknown option")
        << QStringList{"--no-such-option"} << QByteArray("no-such-option");
    QTest::newRow("two files") << QStringList{"a.txt", "b.txt"} << QByteArray("only one file");
    QTest::newRow("a file and one to follow")
        << QStringList{"a.txt", "--follow", "b.txt"} << QByteArray("cannot both be given");
    QTest::newRow("--follow without its file") << QStringList{"--follow"} << QByteArray("follow");
}

// The window never opens: the program ends with a message before it.
void TestCommandLines::windowRefusesBadCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program start its application object without a display, so
    // the rows reach its command-line checks.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ORVANTE_BIN_DIR "/orvante-cw"), arguments);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Exactly 1, not just non-zero, and only a normal exit counts, not a crash.
    QCOMPARE(process.exitCode(), 1);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(err.contains(message), err.constData());
}

QTEST_GUILESS_MAIN(TestCommandLines)
#include "tst_command_lines.moc"
