#include "chat_client.h"
