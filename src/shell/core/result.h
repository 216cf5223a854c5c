#pragma once

#include "common/result.h"

// The shell's code names the shared result type as its own.
namespace shell {
using common::Done;
using common::Result;
using common::Status;
using common::success;
}  // namespace shell
