// CryptoAPI hashing (MD5 and the like).
#pragma once

#include "win/types.h"
#include "win/error.h"
