// The private network namespace lives in system/netns.h; this name is
// kept for the benchmark that includes it.
#pragma once
#include "system/netns.h"
