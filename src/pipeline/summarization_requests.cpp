#include "summarization_requests.h"
