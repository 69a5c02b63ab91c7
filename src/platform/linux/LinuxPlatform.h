#pragma once

#include <memory>

class Platform;

// The Linux set of facilities; whatever this session lacks answers as unavailable.
std::unique_ptr<Platform> makeLinuxPlatform();
