#include "av/AvLogRoute.h"
