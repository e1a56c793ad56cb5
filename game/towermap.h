// The tower map shown before each new floor of the built-in set.
#pragma once

// Scrolls up the tower to the floor about to be played (currentFloor) and marks it.
void towerMap();

// The scene at a scroll and cloud positions: sky, clouds, tower.
struct TowerScene {
  int scroll = 480;
  int cloudX[8] = {};
  int cloudY[8] = {};
};
void drawTowerScene(const TowerScene& scene);
