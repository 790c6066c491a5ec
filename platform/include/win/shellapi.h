// ShellExecuteW and its error values.
#pragma once

#include "win/types.h"

#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

// Windows: opens a file, a URL or a program with a verb; above 32 on success. Here:
// - a URL ("scheme:…", a scheme of two characters or more) with the default verb or "open" goes into
//   qvp::ShellLog and is not opened;
// - a program (".exe", ".com", ".bat", ".cmd") under the platform root's drives, with the default verb, "open" or
//   "runas", is started in the folder lpDirectory (default: the current directory) with lpParameters split as
//   CommandLineToArgvW splits a command line, and QVPLATFORM_ROOT set to this root; the host file must be
//   executable. Under the setting "shell.record-programs" = "1" it is recorded in qvp::ShellLog instead;
// - any other existing file (a document) with the default verb or "open" goes into qvp::ShellLog and is not
//   opened.
// Errors: SE_ERR_FNF for a missing file (or no lpFile), SE_ERR_PNF for a missing folder on its path or a
// lpDirectory that is not a folder, SE_ERR_ACCESSDENIED for a path the platform cannot reach (a network share), a
// program outside the root's drives or one that cannot be run, SE_ERR_NOASSOC for another verb; each with the
// matching last error. nShowCmd and hwnd are recorded or ignored.
QVPLATFORM_API HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters,
                                       LPCWSTR lpDirectory, INT nShowCmd);
