// Object snaps for the points commands take: the snap switches of the settings
// object reach the clicked and moved positions of a running command that asks
// for snapped input (bit 0 of its flag word).
#pragma once

#include "framework/looker/SnapRecords.h"

class CCommand;

// Whether the command takes snapped positions.
inline constexpr int kCmdFlagSnap = 0x1;
bool qvCommandSnaps(const CCommand* command);

// Moves pos (world point and screen pixel) to the snap point nearest the
// cursor that a visible curve entity offers for the settings' snap mask within
// the mouse snap precision (pixels); points of the nearest-point kind count
// only when no other kind is in reach. 2D view only. FALSE, pos untouched, when
// no snap is switched on or none is in reach.
BOOL qvSnapPosition(Position& pos);
