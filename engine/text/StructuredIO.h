// The mix-in of classes that read their description from structured text. It holds nothing; it
// marks the class as one that a data file describes.
#pragma once

namespace Tk3D {

template <class T>
class CStructuredIO {
};

} // namespace Tk3D
