// "qvhost ddd dump": a render description pair read back through the rendering plug-in's reader and listed
// one "key=value" per line, in this order:
//   ddd.first, ddd.version (MAJOR.MINOR.BUILD), ddd.level, ddd.model, ddd.base (the ".cdd"'s file name); the
//     same five for "cdd."
//   property.N.count=C, then property.N.I=VALUE for each item I of properties 1 to 41: a number where the
//     item size is fixed, a text for the text properties 28 and 35, else hex:BYTES
//   the records of the types bin (5), media (6), sizepair (17), paper (10) and font (11), in the directory's
//   order of types, each type's records by position: TYPE[P].id, TYPE[P].file (ddd or cdd), then its fields:
//     bin/media: name, sizepair (X×Y,X×Y as "XxY,XxY"), code, keys and values (comma-separated), usable
//       (level 512), secondText (level 1024)
//     paper: name, attribute, size, margins, printable (each "XxY,XxY"), code1, code2, bypassRule and
//       bypassRange (level 512), code3 (level 1280)
//     font: name, secondText, faces and aliases (texts, comma-separated), dataLength, number, then
//       value[I]=KIND:VALUE (level 1024; a text in quotes, a raw value of another kind as hex)
//     sizepair: pairs ("XxY,XxY")
//   A record that cannot be read is listed as TYPE[P].status=S (the reader's status) and ends its type.
// Texts are double-quoted UTF-8 with '"' and '\' escaped and control characters shown as \xHH (Quoted);
// lengths are in tenths of a millimetre as stored.
#pragma once

#include <ostream>

#include "render/description/DescriptionFile.h"

namespace qvhost {

// Lists the pair; false when a record could not be read (everything readable is listed all the same).
bool DumpDescription(DescriptionFile* ddd, DescriptionFile* cdd, std::ostream& out);

}  // namespace qvhost
