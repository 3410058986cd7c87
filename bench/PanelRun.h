#pragma once

#include <string>
#include <vector>

#include "ChildProcess.h"

// The environment of a panel started by a benchmark: offscreen, the virtual card in vhid, and
// its own data and runtime folders under dir (nothing of the user's is read or written).
inline std::vector<std::string> PanelEnvironment(const TempDir& dir, const std::string& vhid) {
    return {"QT_QPA_PLATFORM=offscreen", "LW52_VHID_DIR=" + vhid,
            "XDG_DATA_HOME=" + dir.Path() + "/data", "XDG_RUNTIME_DIR=" + dir.Path()};
}
