// The title screen and its main menu; leaves the floor before the first to play in currentFloor.
#pragma once

void titleScreen();
