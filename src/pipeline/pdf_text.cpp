#include "pdf_text.h"
