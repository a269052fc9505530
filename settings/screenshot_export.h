#pragma once

#include <QImage>
#include <QObject>
#include <QString>

class QLabel;
class QWidget;

// Saves the window's client area as a dated BMP and has the converter turn it into a
// PNG, reporting both in the status label.
class ScreenshotExport : public QObject
{
    Q_OBJECT

public:
    ScreenshotExport(QWidget *clientArea, QLabel *statusLabel, QObject *parent = nullptr);

    void setImagePath(const QString &imagePath) { m_imagePath = imagePath; }
    QString imagePath() const { return m_imagePath; }

    void prepareScreenshotSurface();
    // Called on every resize of the window: the surface follows the client area.
    void fitScreenshotSurface();
    void saveScreenshot();

private:
    QWidget *m_clientArea;
    QLabel *m_statusLabel;
    QString m_imagePath;
    QImage m_surface;
};
