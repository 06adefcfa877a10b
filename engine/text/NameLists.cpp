#include "engine/text/NameLists.h"

#include "engine/text/StructuredDataText.h"

namespace Tk3D {

std::vector<std::string> readNameList(CStructuredDataText& r)
{
    std::vector<std::string> names;
    while (r.state() != CStructuredDataText::kNone)
        names.push_back(r.getToken()); // a section here: "Opening section while data is expected"
    return names;
}

void readNamedLists(CStructuredDataText& r, CNamedLists& lists)
{
    while (r.state() != CStructuredDataText::kNone) {
        const std::string name = r.getToken();
        r.beginSection(); // "Section is expected" unless a section follows
        std::vector<std::string>& names = lists[name];
        for (std::string& item : readNameList(r))
            names.push_back(std::move(item));
        r.endSection();
    }
}

} // namespace Tk3D
