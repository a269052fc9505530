// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <random>
#include <string>

// The kinds of other CW a receiver hears, none of which is a beacon frame.
enum class OtherCw
{
    QsoText,
    OtherBeacons,
    HexTelemetry,
    NearMarkers
};

// One line of the kind, as an operator or another satellite keys it.
std::string otherCwLine(OtherCw kind, std::mt19937_64 &random);
std::string randomCallsign(std::mt19937_64 &random);
