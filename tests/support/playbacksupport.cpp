#include "support/playbacksupport.h"
