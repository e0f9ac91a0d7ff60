#include "rolling_merge.h"
