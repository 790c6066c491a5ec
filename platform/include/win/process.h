// The process's command line and its split into arguments.
#pragma once

#include "win/error.h"
#include "win/types.h"

// The command line of the process: the platform setting "process.command-line" when it is set (so that the
// host or a test can stand in for another program, such as the spooler's 32-bit bridge process), else the
// process's own arguments joined with blanks, each quoted as CommandLineToArgvW reads it back. The text
// belongs to the platform and stays valid for the life of the process; the caller must not change it.
QVPLATFORM_API LPWSTR GetCommandLineW();

// Splits a command line into arguments with the Windows rules: the program name runs to the next quote when
// it begins with one, else to the first blank or tab; in later arguments blanks and tabs separate outside
// quotes, 2n backslashes before a quote give n backslashes and the quote opens or closes a quoted part,
// 2n + 1 backslashes before a quote give n backslashes and a literal quote, two quotes inside a quoted part
// give one literal quote, and other backslashes are literal. An empty text answers the path of the program.
// Answers one LocalAlloc block (free it with LocalFree) holding the argument pointers and their texts, and
// the count in *pNumArgs; NULL with ERROR_INVALID_PARAMETER when pNumArgs is null.
QVPLATFORM_API LPWSTR* CommandLineToArgvW(LPCWSTR lpCmdLine, int* pNumArgs);
