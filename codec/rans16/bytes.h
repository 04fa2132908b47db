// Forwarder for the early 32-way codec while it moves; the header now lives in common/.
#pragma once
#include "common/bytes.h"
