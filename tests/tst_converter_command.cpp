// SPDX-License-Identifier: GPL-3.0-or-later
#include "outputs/converter_command.h"

#include <QTest>

class TestConverterCommand : public QObject
{
    Q_OBJECT

private slots:
    void pngPathReplacesTheExtensionOnly_data();
    void pngPathReplacesTheExtensionOnly();
};

// The window predicts the PNG's name by this rule and the converter writes it by the
// same one; each row is a name where a careless rule would go wrong.
void TestConverterCommand::pngPathReplacesTheExtensionOnly_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("png");

    QTest::newRow("screenshot") << "/shots/orvante_cw_18112014.bmp"
                                << "/shots/orvante_cw_18112014.png";
    QTest::newRow("second of the day") << "/shots/orvante_cw_18112014_2.bmp"
                                       << "/shots/orvante_cw_18112014_2.png";
    QTest::newRow("bmp in folder names") << "a.bmp.dir/bmp/shot.bmp"
                                         << "a.bmp.dir/bmp/shot.png";
    QTest::newRow("blanks") << "my shots/orvante cw 1.bmp"
                            << "my shots/orvante cw 1.png";
    QTest::newRow("upper case") << "SHOT.BMP"
                                << "SHOT.png";
    QTest::newRow("two dots") << "shot.old.bmp"
                              << "shot.old.png";
    QTest::newRow("no extension") << "shots/shot"
                                  << "shots/shot.png";
    QTest::newRow("dot in a folder name only") << "a.bmp.dir/shot"
                                               << "a.bmp.dir/shot.png";
    QTest::newRow("hidden file, its name taken as an extension") << "shots/.bmp"
                                                                 << "shots/.png";
}

void TestConverterCommand::pngPathReplacesTheExtensionOnly()
{
    QFETCH(QString, source);
    QFETCH(QString, png);

    QCOMPARE(pngPathFor(source), png);
}

QTEST_APPLESS_MAIN(TestConverterCommand)
#include "tst_converter_command.moc"
