#pragma once

#include "decision/RolloutPosition.h"
#include "UpdateReport.h"

#include <optional>

// The maker key's "InstallationId": read when it is a REG_BINARY of 16 bytes, else made of
// 16 random bytes and recorded, and never changed afterwards, so this installation keeps its
// place in every staged rollout. What was made or replaced is told to `report`. None when no
// id can be read, made or recorded: a place that could change from run to run is no place.
std::optional<InstallationId> ReadOrMakeInstallationId(IUpdateReport& report);
