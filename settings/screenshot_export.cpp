#include "settings/screenshot_export.h"

#include <QLabel>
#include <QWidget>

ScreenshotExport::ScreenshotExport(QWidget *clientArea, QLabel *statusLabel, QObject *parent)
    : QObject(parent), m_clientArea(clientArea), m_statusLabel(statusLabel)
{
}

void ScreenshotExport::prepareScreenshotSurface() {}

void ScreenshotExport::fitScreenshotSurface() {}

void ScreenshotExport::saveScreenshot() {}
