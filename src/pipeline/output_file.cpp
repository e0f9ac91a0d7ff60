#include "output_file.h"
