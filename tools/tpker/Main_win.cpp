// TPKer: builds the numbered packages the game reads, from a folder or from other packages.
#include <string>
#include <vector>

#include "tools/tpker/Tool_win.h"

// Arguments reach main as they were written: package templates such as data????.tpk are not
// wildcards to expand.
extern "C" {
int _dowildcard = 0;
}

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv, argv + argc);
    if (args.empty())
        args.emplace_back("TPKer");
    return TPKer::runTool(args);
}
