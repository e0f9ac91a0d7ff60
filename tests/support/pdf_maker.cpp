#include "pdf_maker.h"
