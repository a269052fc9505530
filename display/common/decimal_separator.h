#pragma once

#include <QChar>

// The decimal separator of the operator's regional settings.
QChar systemDecimalSeparator();
