// The IM core's version texts, as the log callback and the log file show them.
//
// Thread affinity: none; constants only.
#pragma once

#define KOCORE_VERSION "1.0.0.61ad456"
#define KOCORE_BUILDINFO "master-61ad456"
#define KOCORE_PB_VERSION "ed7330e"
