// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/window/screenshot_export.h"

#include "display/common/message_box.h"
#include "outputs/converter_command.h"
#include "outputs/durable_write.h"
#include "outputs/screenshot_name.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

// The date source defaults to QDate::currentDate, wrapped in the std::function; setToday can
// replace it.
ScreenshotExport::ScreenshotExport(QWidget *clientArea, QObject *parent)
    : QObject(parent), m_clientArea(clientArea), m_today(&QDate::currentDate)
{
}

QString ScreenshotExport::converterProgram() const
{
    // An explicitly set program wins. Otherwise a copy beside the application's executable is
    // used, then one found on PATH. An empty result means none was found, which startConverter
    // reports.
    if (!m_converterProgram.isEmpty())
        return m_converterProgram;
    const QString name = QLatin1String(CONVERTER_PROGRAM);
    const QString besideUs = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    if (QFileInfo(besideUs).isExecutable())
        return besideUs;
    return QStandardPaths::findExecutable(name);
}

void ScreenshotExport::prepareScreenshotSurface()
{
    // Dropping the old image makes fitScreenshotSurface allocate afresh, since a null image's size
    // differs from any non-empty client area.
    m_surface = QImage();
    fitScreenshotSurface();
}

void ScreenshotExport::fitScreenshotSurface()
{
    const QSize size = m_clientArea->size();
    // Reallocates only when the size changed, and never for an empty client area, which keeps the
    // previous surface. For example, a 650×790 area after 640×780 gets a new image, and a second
    // 650×790 call keeps it.
    if (m_surface.size() != size && !size.isEmpty())
        m_surface = QImage(size, QImage::Format_RGB32);
}

void ScreenshotExport::saveScreenshot()
{
    fitScreenshotSurface();
    // Filled white first, because the surface is reused between shots and render paints only what
    // the widgets draw.
    m_surface.fill(Qt::white);
    m_clientArea->render(&m_surface);

    const QString path = screenshotPath(m_imagePath, m_today());
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    // This reason stands when encoding fails. writeFileDurably is handed it, and replaces it with
    // its own when the write fails.
    QString reason = QStringLiteral("The picture could not be encoded as BMP.");
    // A failed write leaves no partial file, and the reason shown is the system's own
    // ("No space left on device").
    if (!m_surface.save(&buffer, "BMP") || !writeFileDurably(path, bmp, &reason)) {
        emit statusMessage(path + QStringLiteral(" not saved"));
        showMessage(m_clientArea->window(), QMessageBox::Warning, QStringLiteral("Error"),
                    QStringLiteral("The screenshot could not be saved as\n%1\n\n%2")
                        .arg(QDir::toNativeSeparators(path), reason));
        return;
    }
    emit statusMessage(path + QStringLiteral(" saved"));
    // The converter starts only after the BMP has been written.
    startConverter(path);
}

void ScreenshotExport::startConverter(const QString &bmpPath)
{
    const QString program = converterProgram();
    if (program.isEmpty()) {
        reportMissingConverter();
        return;
    }
    auto *process = new QProcess(this);
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // A process that fails to start never emits finished, so it is deleted and reported here.
        // Other errors are followed by finished, which handles them.
        if (error != QProcess::FailedToStart)
            return; // a converter that started tells its end with finished
        process->deleteLater();
        reportMissingConverter();
    });
    const QString png = pngPathFor(bmpPath);
    connect(process, &QProcess::finished, this,
            [this, process, bmpPath, png](int exitCode, QProcess::ExitStatus status) {
                process->deleteLater();
                // Success needs all three conditions: a normal exit, exit code 0 and the PNG
                // present. A converter that exits with 0 without writing the PNG counts as failed.
                const bool succeeded =
                    status == QProcess::NormalExit && exitCode == 0 && QFileInfo::exists(png);
                if (succeeded)
                    emit statusMessage(png + QStringLiteral(" converted and saved"));
                else
                    emit statusMessage(bmpPath +
                                       QStringLiteral(" saved; conversion to PNG failed"));
                // Emitted for both outcomes, but not when the converter failed to start.
                emit conversionFinished(png, succeeded);
            });
    // An argument list, never a shell: a path with blanks stays one argument.
    process->start(program, screenshotConverterOptions() << bmpPath);
}

void ScreenshotExport::reportMissingConverter()
{
    showMessage(m_clientArea->window(), QMessageBox::Information, QStringLiteral("Error"),
                QStringLiteral("nconvert.exe not found"));
}
