// Stand-in for the driver family's printer resource library (the ".qpl" file of the driver folder). Its strings
// are in the resource bundle beside it (string 8308, the language id the security-marking library is told); its
// one entry point, "OupmFunction", marks it as the printer's library and does nothing, since the user-interface
// plug-in only reads the library's strings.
//
// Built a second time with QVPRNRES_BARE as a library without the entry point, which the plug-in must not take.
#define QV_OUTSIDE_EXPORT extern "C" __attribute__((visibility("default")))

#ifndef QVPRNRES_BARE
QV_OUTSIDE_EXPORT int OupmFunction() { return 0; }
#else
QV_OUTSIDE_EXPORT int QvprnresVersion() { return 1; }
#endif
