#include "text_preparation.h"
