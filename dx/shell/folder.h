// The program folder rule of dxinit: the folder of the running program, without a trailing
// build-configuration folder (Release or Debug, case ignored).
#pragma once

#include <string>

namespace dx {

// "/x/Game/Release/vardelin" gives "/x/Game"; "/vardelin" gives "/".
std::string dxprogramfolder(const std::string& programpath);

// The rule applied to the running program (/proc/self/exe); empty when its path is unknown.
// dxinit makes this the current directory, and the progress record looks for its portable
// file here, so both always mean the same folder.
std::string dxrunningprogramfolder();

}  // namespace dx
