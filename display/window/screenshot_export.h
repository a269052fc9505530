// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>

class QWidget;

// Saves the window's client area as a dated BMP and has the converter turn it into a
// PNG, reporting both with statusMessage. The converter runs on its own; the window
// learns its outcome when it ends and never waits for it.
class ScreenshotExport : public QObject
{
    Q_OBJECT

public:
    explicit ScreenshotExport(QWidget *clientArea, QObject *parent = nullptr);

    void setImagePath(const QString &imagePath) { m_imagePath = imagePath; }
    // The converter to start in place of nconvert, which is looked for beside this
    // program, then on PATH.
    void setConverterProgram(const QString &program) { m_converterProgram = program; }
    // Where the date in the file name comes from; by default the local date.
    void setToday(std::function<QDate()> today) { m_today = std::move(today); }

    void prepareScreenshotSurface();
    // Called on every resize of the window: the surface follows the client area.
    void fitScreenshotSurface();
    void saveScreenshot();

signals:
    void statusMessage(const QString &message);
    // The converter has ended; succeeded when the PNG exists.
    void conversionFinished(const QString &pngPath, bool succeeded);

private:
    QString converterProgram() const;
    void startConverter(const QString &bmpPath);
    void reportMissingConverter();

    QWidget *m_clientArea;
    QString m_imagePath;
    QString m_converterProgram;
    std::function<QDate()> m_today;
    QImage m_surface;
};
