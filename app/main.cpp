#include "Unit1.h"

int main(int argc, char **argv)
{
    return RunApplication(argc, argv);
}
