// Data files that are lists of names: a flat list ("a.mid b.wav ...") and named sections of names
// ("Ball_Pit { pit1.wav pit2.wav } ..."). Section names compare without regard to case (A to Z).
//
// - readNameList reads elements up to the end of the text (or a closing brace); a section
//   opening fails with "Opening section while data is expected".
// - readNamedLists reads sections only, adding each section's names in file order to the list of
//   its name (a repeated name adds to the same list). A name not followed by a section fails with
//   "Section is expected", a section inside a section with "Opening section while data is
//   expected". Errors are the reader's exception, carrying the file name and position.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/core/NameCompare.h"

namespace Tk3D {

class CStructuredDataText;

using CNamedLists = std::map<std::string, std::vector<std::string>, CNameLess>;

std::vector<std::string> readNameList(CStructuredDataText& reader);
void readNamedLists(CStructuredDataText& reader, CNamedLists& lists);

} // namespace Tk3D
