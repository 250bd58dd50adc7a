#include "app/shell.h"

int main(int argc, char** argv)
{
    return tessera::runTessera(argc, argv);
}
