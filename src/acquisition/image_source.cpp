// The image-source interface has no code of its own; this file keeps its header compiled
// on its own, so that a missing include shows at once.
#include "acquisition/image_source.h"
