// What the device plug-in's shared library makes visible: the LMX functions and the option classes.
// Everything else is built with hidden visibility.
#pragma once

#define LMX_API __attribute__((visibility("default")))
