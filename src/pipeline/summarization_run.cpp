#include "summarization_run.h"
