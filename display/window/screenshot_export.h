#pragma once

#include <QDate>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>

class QLabel;
class QWidget;

// Saves the window's client area as a dated BMP and has the converter turn it into a
// PNG, reporting both in the status label. The converter runs on its own; the window
// learns its outcome when it ends and never waits for it.
class ScreenshotExport : public QObject
{
    Q_OBJECT

public:
    ScreenshotExport(QWidget *clientArea, QLabel *statusLabel, QObject *parent = nullptr);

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
    // The converter has ended; succeeded when the PNG exists.
    void conversionFinished(const QString &pngPath, bool succeeded);

private:
    QString converterProgram() const;
    void startConverter(const QString &bmpPath);
    void reportMissingConverter();

    QWidget *m_clientArea;
    QLabel *m_statusLabel;
    QString m_imagePath;
    QString m_converterProgram;
    std::function<QDate()> m_today;
    QImage m_surface;
};
