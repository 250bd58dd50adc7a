#include "app/shell.h"
#include "files/fresh_memory.h"
#include "files/open_file_budget.h"

int main(int argc, char** argv)
{
    // A join of many inputs keeps as many open as the system lets it.
    tessera::raiseOpenFileLimit();
    tessera::installFreshMemoryAdvice();
    return tessera::runTessera(argc, argv);
}
