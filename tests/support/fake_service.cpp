#include "fake_service.h"
