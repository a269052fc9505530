/*
 * Creates the Info window, which deletes itself when closed.
 */
#include "display/info_window.h"

InfoWindow::InfoWindow(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Info"));
}
