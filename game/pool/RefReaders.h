// Reading references to table objects from a byte cursor (network message bodies): a 32-bit signed
// little-endian id; -1 is an empty reference (null), any other id names the object of that id in
// its registry (the registry keeps it alive). The cursor passes the 4 bytes.
//
// An id that names no object is reported with CStateError and the cursor stays where it was, so
// the caller drops the message; fewer than 4 bytes left is CByteReadError.
#pragma once

#include "engine/bytes/ByteReader.h"

namespace Tk3D {

class JBall;
class JBallClass;
class JPocket;

JBallClass* readBallClassRef(CByteReader& in);
JBall* readBallRef(CByteReader& in);
JPocket* readPocketRef(CByteReader& in);

} // namespace Tk3D
