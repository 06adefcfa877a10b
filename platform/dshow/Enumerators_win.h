// The enumerators a filter hands out: IEnumPins over its pins and IEnumMediaTypes over the types a
// pin offers. Each walks a snapshot taken when it was made, shared with its clones.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <vector>

#include "engine/core/ComPtr.h"
#include "platform/dshow/MediaType_win.h"

namespace Tk3D::DShow {

// Enumerates `pins` (each handed out with a reference added).
HRESULT createPinEnumerator(std::vector<ComPtr<IPin>> pins, IEnumPins** out);
// Enumerates `types` (each handed out as a task-memory copy for the caller to delete).
HRESULT createMediaTypeEnumerator(std::vector<CMediaType> types, IEnumMediaTypes** out);

} // namespace Tk3D::DShow
