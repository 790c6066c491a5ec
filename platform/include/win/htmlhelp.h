// HTML Help: the entry point of the built-in module "hhctrl.ocx", also callable directly.
#pragma once

#include "win/types.h"

#define HH_DISPLAY_TOPIC 0x0000
#define HH_HELP_FINDER 0x0000
#define HH_DISPLAY_TOC 0x0001
#define HH_DISPLAY_INDEX 0x0002
#define HH_DISPLAY_SEARCH 0x0003
#define HH_HELP_CONTEXT 0x000F
#define HH_CLOSE_ALL 0x0012

// Windows: shows a topic of a compiled help file. Here HH_DISPLAY_TOPIC with pszFile "FILE.chm::TOPIC" (an optional
// ">WINDOW" after the file name is ignored; without "::" the topic is the text dwData points to, if any) looks the
// file up on the platform's paths (a relative name against the current directory, then in C:\Windows\Help); a
// file that is not there answers NULL with ERROR_FILE_NOT_FOUND. Otherwise the file (its full path) and the topic
// go into qvp::HelpLog (qvplatform/Shell.h) and the answer is the calling thread's top-level "HH Parent" window,
// made on first use (owned by hwndCaller unless that is null or the desktop), titled with the topic and showing
// the file and topic as text in a read-only edit. No help file is read. HH_CLOSE_ALL destroys the thread's help
// windows; it and every other command answer NULL.
QVPLATFORM_API HWND HtmlHelpW(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData);
