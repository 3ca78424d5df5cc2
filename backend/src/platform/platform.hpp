// The seam between the commands and the operating system. Each area has one header here with one
// signature per function; linux/ and windows/ hold the bodies, and CMake compiles one of them.
// Only commands/, shell/ and cli/ include this header; core/ never does.
#pragma once

#include "platform/environment.hpp"
#include "platform/mounts.hpp"
#include "platform/process.hpp"
#include "platform/reveal.hpp"
#include "platform/system_facts.hpp"
#include "platform/temp_exclusions.hpp"
#include "platform/trash.hpp"
#include "platform/user.hpp"
