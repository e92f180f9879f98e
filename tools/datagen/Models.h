// Models: the 3DS models of the data set, built from code.
//
// Authored Z-up in model units (the scenes turn them 270 degrees about X at load), faces
// counter-clockwise seen from the side the normal should point to, one texture vertex per
// point. Curved surfaces repeat their seam column (and pole rows) with new texture
// coordinates, as modelling tools do, so welding by position matters to the demo.
// Does not: write files (DataGen does).
#pragma once

#include <string>
#include <vector>

#include "model3ds/Writer3DS.h"

struct TModelJob {
  std::string Path;                       // relative to data/
  std::vector<TMeshOut3DS> (*Build)();    // meshes in the order the scenes address them
};

const std::vector<TModelJob>& ModelJobs();
