#include "app/shell.h"
#include "core/open_file_budget.h"

int main(int argc, char** argv)
{
    // A join of many inputs keeps as many open as the system lets it.
    tessera::raiseOpenFileLimit();
    return tessera::runTessera(argc, argv);
}
