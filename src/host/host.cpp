// The host interface has no code of its own beyond its header.
#include "host/host.h"
