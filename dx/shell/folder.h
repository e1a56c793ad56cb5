// The program folder rule of dxinit: the folder of the running program, without a trailing
// build-configuration folder (Release or Debug, case ignored).
#pragma once

#include <string>

namespace dx {

// "/x/Game/Release/vardelin" gives "/x/Game"; "/vardelin" gives "/".
std::string dxprogramfolder(const std::string& programpath);

}  // namespace dx
