// The program's resources: texts, the main menu and accelerators, the splash
// dialog template and its picture. Registered once at start-up.
#pragma once

#include "platform/core/WinTypes.h"

#include <vector>

class QImage;

namespace korvel {

// The splash picture at the given pixel size.
QImage MakeSplashImage(int width, int height);

// The ids of the program's string table, in its order.
std::vector<UINT> KorvelStringIds();

// Idempotent: registering again replaces the same entries.
void RegisterKorvelResources();

}  // namespace korvel
